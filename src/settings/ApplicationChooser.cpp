#include "settings/ApplicationChooser.hpp"

#include "platform/Collation.hpp"
#include "platform/system/Workspace.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace mufflin::applicationchooser {
namespace {

void chooseInDialog(const Request& request, std::function<void(QList<QUrl>)> then) {
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Choose Applications"));
    dialog->resize(380, 420);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(request.message, dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* list = new QListWidget(dialog);
    list->setSelectionMode(request.allowsMultiple ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    for (const Entry& entry : entries()) {
        auto* item = new QListWidgetItem(entry.name, list);
        item->setData(Qt::UserRole, entry.bundlePath);
        // Tool tips guess at markup; a path from a desktop entry is shown as the text it is.
        item->setToolTip(Qt::convertFromPlainText(entry.bundlePath, Qt::WhiteSpaceNoWrap));
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* accept = buttons->addButton(request.prompt, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    accept->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [list, then = std::move(then)](int result) {
        QList<QUrl> chosen;
        if (result == QDialog::Accepted)
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->isSelected())
                    chosen << QUrl::fromLocalFile(list->item(i)->data(Qt::UserRole).toString());
        then(chosen);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

Chooser& current() {
    static Chooser chooser = chooseInDialog;
    return chooser;
}

} // namespace

QList<Entry> entries() {
    QList<Entry> list;
    if (!platform::Workspace::isInstalled()) return list;
    const platform::Workspace& workspace = platform::Workspace::shared();
    QSet<QString> paths;
    const auto add = [&](const QString& name, const QString& id, const QString& path) {
        if (id.isEmpty() || path.isEmpty() || paths.contains(path)) return;
        paths.insert(path);
        list << Entry{name.isEmpty() ? id : name, id, path};
    };
    for (const auto& app : workspace.installedApplications())
        add(app.name, app.bundleIdentifier, app.bundlePath);
    for (const auto& app : workspace.runningApplications())
        if (!app.isTerminated) add(app.localizedName, app.bundleIdentifier, app.bundlePath);
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return platform::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return list;
}

void choose(const Request& request, std::function<void(QList<QUrl>)> then) {
    current()(request, std::move(then));
}

ScopedChooser::ScopedChooser(Chooser chooser) : previous_(current()) {
    current() = std::move(chooser);
}

ScopedChooser::~ScopedChooser() {
    current() = std::move(previous_);
}

} // namespace mufflin::applicationchooser
