/*
 * Runs the panel footer's two-step quit and its keep-open pin. A request to quit raises a question
 * that ends by cancel(), by the panel closing or by a timeout, all through setConfirming(). The
 * pin's state lives in the user defaults; the field here only mirrors it.
 */
#include "panel/PopoverFooter.hpp"

#include "model/SettingsSchema.hpp"
#include "panel/PanelVisibility.hpp"
#include "platform/UserDefaults.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace mufflin {

PopoverFooterPresenter::PopoverFooterPresenter(QObject* parent) : QObject(parent) {
    terminate = [] {
        // Queued, so the press that asked finishes first; the loop's end then runs the
        // program's own shutdown, which writes the settings.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    platform::UserDefaults::standard().observe(this, {QLatin1String(keepsOpenKey)},
                                               [this] { readKeepsOpen(); });
    connect(&PanelVisibility::shared(), &PanelVisibility::isOpenChanged, this, [this] {
        if (!PanelVisibility::shared().isOpen()) setConfirming(false);
    });
    // The first read comes after observing.
    readKeepsOpen();
}

void PopoverFooterPresenter::askToQuit() {
    setConfirming(true);
}

void PopoverFooterPresenter::cancel() {
    setConfirming(false);
}

void PopoverFooterPresenter::quit() {
    if (terminate) terminate();
}

// The first press asks; a second one while the question stands quits.
void PopoverFooterPresenter::quitShortcut() {
    if (confirming_)
        quit();
    else
        askToQuit();
}

void PopoverFooterPresenter::togglePin() {
    platform::UserDefaults::standard().set(QLatin1String(keepsOpenKey), !keepsOpen_);
    // Reads back at once; a later notice of the same write finds an equal value and emits nothing.
    readKeepsOpen();
}

void PopoverFooterPresenter::setConfirming(bool confirming) {
    if (confirming == confirming_) return;
    confirming_ = confirming;
    // Each question gets its full time; an answer or a close ends the wait.
    confirmation_ = confirming ? endConfirmationLater() : Task();
    emit isConfirmingQuitChanged();
}

Task PopoverFooterPresenter::endConfirmationLater() {
    QPointer<PopoverFooterPresenter> self(this);
    const bool slept = co_await sleepFor(confirmationTime);
    // The presenter may have been destroyed during the wait, so it is tested before any member is
    // touched.
    if (!slept || !self) co_return;
    // setConfirming(false) replaces confirmation_ with an empty task. Letting go first keeps that
    // assignment from ending the coroutine that is making the call.
    self->confirmation_.detach();
    self->setConfirming(false);
}

void PopoverFooterPresenter::readKeepsOpen() {
    const bool keeps = settings::current(settings::keepsPanelOpen);
    if (keeps == keepsOpen_) return;
    keepsOpen_ = keeps;
    emit keepsOpenChanged();
}

} // namespace mufflin
