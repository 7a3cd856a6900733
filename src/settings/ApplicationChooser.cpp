/*
 * Builds the searchable dialog that lists applications and turns the rows picked in it into bundle
 * locations. entries merges installed and running apps into one sorted list, makeDialog makes a
 * row for each with its bundle path stored inside, and matches decides which rows stay as the user
 * types. choose sends a request through the installed chooser and a shared gate, so a request made
 * while another is waiting gets an empty answer. The chooser and the gate are function statics,
 * which ScopedChooser replaces and resets together. chooseApplication sits on top and reads a
 * single picked location back through chosenAt.
 */
#include "settings/ApplicationChooser.hpp"

#include "platform/Collation.hpp"
#include "platform/Log.hpp"
#include "platform/OutsideText.hpp"
#include "platform/system/Applications.hpp"
#include "toolkit/Alerts.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/WidgetLook.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace mufflin::applicationchooser {
namespace {

// One size for the cache lookups, the blank and the list's icons, so the names line up; cast to
// int where Qt wants whole sizes.
constexpr double iconSize = 24;

// Folded for searching: lower case, accents dropped, so "cafe" finds "Café".
QString folded(const QString& text) {
    // Form D splits an accented letter into its base letter and combining marks, so the loop can
    // drop the marks: "É" becomes "E" plus a mark, then "E", then "e". A precomposed letter would
    // otherwise keep its accent.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out.toCaseFolded();
}

// Asks the cache for the bundle's icon first, then for that of a live process with the same bundle
// identifier, stopping at the first process that has one. Without a cache the row gets the blank.
QIcon iconOf(const platform::Applications& workspace, AppIconCache* cache, const Entry& entry) {
    std::optional<QImage> image = cache ? cache->bundleIcon(entry.bundleIdentifier, iconSize) : std::nullopt;
    if (!image && cache)
        for (const auto& app : workspace.runningApplications())
            if (app.bundleIdentifier == entry.bundleIdentifier && !app.isTerminated)
                if ((image = cache->icon(app.pid, iconSize))) break;
    if (image) return QIcon(QPixmap::fromImage(*image));
    // A blank of the same size keeps the names of apps without an icon in line.
    QPixmap blank{int(iconSize), int(iconSize)};
    // A new QPixmap starts with undefined pixels, so it must be filled before it is shown.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Keys in the search field that belong to the list: the arrows move through it and
// Return picks the row that is current.
class SearchKeys : public QObject {
public:
    // The dialog is the parent, so the filter is deleted with it.
    SearchKeys(QListWidget* list, QDialog* dialog) : QObject(dialog), list_(list), dialog_(dialog) {}

protected:
    // Returning true keeps a key from the search field; keys not handled here pass on, so typing
    // still works.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            step(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Current and selected are separate states in Qt: a row can stay current after the
            // search hides it or a click deselects it. Return accepts only when the current row is
            // both shown and selected.
            if (list_->currentItem() && !list_->currentItem()->isHidden() &&
                list_->currentItem()->isSelected())
                dialog_->accept();
            // The key is consumed even when there is nothing to pick, so it reaches neither the
            // field nor the dialog's default button.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Moves to the nearest visible row in the direction of by. With rows 1 and 2 hidden, Down from
    // row 0 tries 1 and 2 and lands on 3; when no visible row lies that way, the selection stays
    // as it is.
    void step(int by) {
        // This is -1 when no row is current: Down then starts at row 0, while Up starts at -2 and
        // does nothing.
        int row = list_->currentRow();
        for (int i = row + by; i >= 0 && i < list_->count(); i += by)
            if (!list_->item(i)->isHidden()) {
                list_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                return;
            }
    }
    QListWidget* list_;
    QDialog* dialog_;
};

// The continuation moves into the dialog's finished handler, so this can return before the user
// has answered.
void chooseInDialog(const Request& request, std::function<void(QList<QUrl>)> then) {
    alerts::open(*makeDialog(request, std::move(then)), request.over);
}

// Returned by reference so that ScopedChooser can assign to it; until then it holds the real
// dialog.
Chooser& current() {
    static Chooser chooser = chooseInDialog;
    return chooser;
}

// Belongs to the chooser installed now: a new one starts with nothing waiting.
alerts::Gate& gate() {
    static alerts::Gate gate;
    return gate;
}

} // namespace

// Installed apps are added before running ones and the first entry for a path wins, so an app
// found in both keeps its installed name. Bundles that share an identifier but lie at different
// paths are all listed.
QList<Entry> entries(const platform::Applications& workspace) {
    QList<Entry> list;
    QSet<QString> paths;
    const auto add = [&](const QString& name, const QString& id, const QString& path) {
        // The program itself is never an app to choose.
        if (id.isEmpty() || path.isEmpty() || paths.contains(path) ||
            id == QLatin1String(platform::bundleIdentifier))
            return;
        paths.insert(path);
        // An app without a name is listed, and sorted, under its identifier.
        list << Entry{name.isEmpty() ? id : name, id, path};
    };
    for (const auto& app : workspace.installedApplications())
        add(app.name, app.bundleIdentifier, app.bundlePath);
    for (const auto& app : workspace.runningApplications())
        if (!app.isTerminated) add(app.localizedName, app.bundleIdentifier, app.bundlePath);
    // The sort is stable, so names that compare equal keep the order they were added in, installed
    // before running.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return platform::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return list;
}

// Name and query are folded alike, and word order does not matter: "studio vis" gives two words,
// both found in "visual studio". A query of spaces alone has no words, and all_of over none is
// true.
bool matches(const Entry& entry, const QString& query) {
    const QString name = folded(entry.name);
    const QStringList words = folded(query).split(u' ', Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [&](const QString& word) { return name.contains(word); });
}

// The widgets captured by the handlers below are children of the dialog and go with it. The
// finished handler calls then without a check, so it must not be empty; choose passes a wrapper
// that never is.
QDialog* makeDialog(const Request& request, std::function<void(QList<QUrl>)> then) {
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(request.allowsMultiple ? QStringLiteral("Choose Applications")
                                                  : QStringLiteral("Choose an Application"));
    dialog->resize(400, 460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* message = new QLabel(request.message, dialog);
    // Keeps a message that contains angle brackets from being read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("applications"));
    list->setIconSize(QSize(int(iconSize), int(iconSize)));
    list->setSpacing(1);
    list->setUniformItemSizes(true);
    list->setSelectionMode(request.allowsMultiple ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    for (const Entry& entry : request.applications ? entries(*request.applications) : QList<Entry>()) {
        // Giving the list as parent adds the item and hands over its ownership, so no addItem
        // follows. The text set here is also what the search compares.
        auto* item = new QListWidgetItem(iconOf(*request.applications, request.icons, entry),
                                         platform::shownName(entry.name), list);
        // The path travels with its row, so the answer depends on neither the row number nor the
        // shown text.
        item->setData(Qt::UserRole, entry.bundlePath);
        // Tool tips guess at markup; a path from a desktop entry is shown as the text it is.
        item->setToolTip(
            Qt::convertFromPlainText(platform::shownName(entry.bundlePath), Qt::WhiteSpaceNoWrap));
    }
    layout->addWidget(list, 1);
    auto* nothing = new QLabel(QStringLiteral("No applications match"), dialog);
    nothing->setObjectName(QStringLiteral("noMatch"));
    nothing->setAlignment(Qt::AlignCenter);
    nothing->setEnabled(false);
    nothing->hide();
    // The label has the same stretch as the list and the search shows one or the other, so it
    // takes the list's place when nothing matches.
    layout->addWidget(nothing, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* accept = buttons->addButton(request.prompt, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    accept->setDefault(true);
    accept->setEnabled(false);
    layout->addWidget(buttons);

    // Hiding a row does not deselect it, so picks filtered out by the search are dropped here. The
    // button, the preselection and the final answer all go through this, which keeps a hidden row
    // from being handed over; it counts again once the search shows it.
    const auto selectedVisible = [list] {
        QList<QListWidgetItem*> chosen;
        for (QListWidgetItem* item : list->selectedItems())
            if (!item->isHidden()) chosen << item;
        return chosen;
    };
    QObject::connect(list, &QListWidget::itemSelectionChanged, accept,
                     [accept, selectedVisible] { accept->setEnabled(!selectedVisible().isEmpty()); });
    QObject::connect(search, &QLineEdit::textChanged, list,
                     [list, nothing, accept, selectedVisible](const QString& q) {
                         int shown = 0;
                         QListWidgetItem* first = nullptr;
                         for (int i = 0; i < list->count(); ++i) {
                             QListWidgetItem* item = list->item(i);
                             // matches looks at the name alone, so the identifier and the path can
                             // stay empty.
                             const bool keep = matches(Entry{item->text(), {}, {}}, q);
                             item->setHidden(!keep);
                             if (keep && !first) first = item;
                             shown += keep ? 1 : 0;
                         }
                         // The best match is ready for Return, unless the user picked a row still shown.
                         if (selectedVisible().isEmpty() && first && !q.isEmpty())
                             list->setCurrentItem(first, QItemSelectionModel::ClearAndSelect);
                         list->setVisible(shown > 0);
                         nothing->setVisible(shown == 0);
                         // Hiding rows emits no selection change, so the button is worked out
                         // again here; otherwise it would stay enabled when the only picked row is
                         // filtered out and nothing else matches.
                         accept->setEnabled(!selectedVisible().isEmpty());
                     });
    search->installEventFilter(new SearchKeys(list, dialog));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    // Accepting and rejecting both end here, so then is called either way, with an empty list
    // after a rejection. The rows are still there to be read at this point.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [selectedVisible, then = std::move(then)](int result) {
                         QList<QUrl> chosen;
                         if (result == QDialog::Accepted)
                             for (QListWidgetItem* item : selectedVisible())
                                 chosen << QUrl::fromLocalFile(item->data(Qt::UserRole).toString());
                         then(chosen);
                     });
    widgetlook::apply(*dialog);
    // With the focus here typing narrows the list at once, and SearchKeys lets the keyboard reach
    // the rows without leaving the field.
    search->setFocus();
    return dialog;
}

void choose(const Request& request, std::function<void(QList<QUrl>)> then) {
    if (gate().isWaiting()) {
        alerts::raise();
        if (then) then({});
        return;
    }
    // The gate is entered while the arguments are evaluated, before the chooser runs, so a chooser
    // that answers at once finds it already entered.
    current()(request, [answered = gate().enter(), then = std::move(then)](const QList<QUrl>& chosen) {
        // Comes before then, so that a continuation which asks for another application is not
        // turned away as a second request.
        answered();
        if (then) then(chosen);
    });
}

// remove edits in place, hence the copy. "Foo.app Helper.app" becomes "Foo Helper", while
// "Foo.APP" stays as it is.
QString displayName(const QString& name) {
    return QString(name).remove(QStringLiteral(".app"), Qt::CaseSensitive);
}

std::optional<Chosen> chosenAt(const platform::Applications& workspace, const QUrl& url) {
    // cleanPath drops a trailing slash, turning "/opt/Foo.app/" into "/opt/Foo.app"; with the
    // slash, the fileName fallback below would be empty.
    const QString path = QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : url.path());
    const auto bundle = workspace.bundleAt(path);
    if (!bundle || bundle->bundleIdentifier.isEmpty()) return std::nullopt;
    const QString name = bundle->name.isEmpty() ? QFileInfo(path).fileName() : bundle->name;
    return Chosen{bundle->bundleIdentifier, displayName(name)};
}

void chooseApplication(const QString& message, QWindow* over, const platform::Applications& workspace,
                       AppIconCache& icons, std::function<void(std::optional<Chosen>)> then) {
    Request request;
    request.message = message;
    request.over = over;
    request.applications = &workspace;
    request.icons = &icons;
    // The workspace is held by reference until the answer comes. An installed chooser may hand
    // over any number of locations, so anything but exactly one gives none. then is called
    // unchecked and must not be empty.
    choose(request, [&workspace, then = std::move(then)](const QList<QUrl>& chosen) {
        then(chosen.size() == 1 ? chosenAt(workspace, chosen.first()) : std::nullopt);
    });
}

// previous_ takes its copy before the body replaces the chooser.
ScopedChooser::ScopedChooser(Chooser chooser) : previous_(current()) {
    current() = std::move(chooser);
    // A request still waiting on the former chooser must not block requests to the new one.
    gate().reset();
}

// Puts back what the constructor found, so nested instances must end in reverse order of their
// making.
ScopedChooser::~ScopedChooser() {
    current() = std::move(previous_);
    gate().reset();
}

} // namespace mufflin::applicationchooser
