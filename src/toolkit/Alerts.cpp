#include "toolkit/Alerts.hpp"

#include <QDialog>
#include <QWindow>

namespace mufflin::alerts {
namespace {

QPointer<QDialog>& lastOpened() {
    static QPointer<QDialog> dialog;
    return dialog;
}

} // namespace

void open(QDialog& dialog, QWindow* over) {
    // Before the dialog's own window exists, which takes its modality when it is made.
    dialog.setWindowModality(Qt::WindowModal);
    if (over) {
        // The window manager keeps the dialog above the one that asked, and modality blocks
        // that one and nothing else.
        dialog.winId();
        if (QWindow* window = dialog.windowHandle()) window->setTransientParent(over);
    }
    dialog.open();
    lastOpened() = &dialog;
    raise();
}

void raise() {
    QDialog* dialog = lastOpened();
    if (!dialog || !dialog->isVisible()) return;
    dialog->raise();
    dialog->activateWindow();
}

std::function<void()> Gate::enter() {
    auto waiting = std::make_shared<bool>(true);
    waiting_ = waiting;
    return [waiting] { *waiting = false; };
}

} // namespace mufflin::alerts
