#include "panel/PanelFooter.hpp"

#include "model/SettingsSchema.hpp"
#include "panel/PanelVisibility.hpp"
#include "platform/UserDefaults.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace mufflin {

PanelFooterPresenter::PanelFooterPresenter(QObject* parent) : QObject(parent) {
    terminate = [] {
        // Queued, so the press that asked finishes first; the loop's end then runs the
        // program's own shutdown, which writes the settings.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    // Made by the panel's QML, which hands it no store.
    platform::UserDefaults::standard().observe(this, {settings::name(settings::keepsPanelOpen)},
                                               [this] { readKeepsOpen(); });
    connect(&PanelVisibility::shared(), &PanelVisibility::isOpenChanged, this, [this] {
        if (!PanelVisibility::shared().isOpen()) setConfirming(false);
    });
    readKeepsOpen();
}

void PanelFooterPresenter::askToQuit() {
    setConfirming(true);
}

void PanelFooterPresenter::cancel() {
    setConfirming(false);
}

void PanelFooterPresenter::quit() {
    if (terminate) terminate();
}

void PanelFooterPresenter::quitShortcut() {
    if (confirming_)
        quit();
    else
        askToQuit();
}

void PanelFooterPresenter::togglePin() {
    platform::UserDefaults::standard().set(settings::name(settings::keepsPanelOpen), !keepsOpen_);
    readKeepsOpen();
}

void PanelFooterPresenter::setConfirming(bool confirming) {
    if (confirming == confirming_) return;
    confirming_ = confirming;
    // Each question gets its full time; an answer or a close ends the wait.
    confirmation_ = confirming ? endConfirmationLater() : Task();
    emit isConfirmingQuitChanged();
}

Task PanelFooterPresenter::endConfirmationLater() {
    QPointer<PanelFooterPresenter> self(this);
    const bool slept = co_await sleepFor(confirmationTime);
    if (!slept || !self) co_return;
    self->confirmation_.detach();
    self->setConfirming(false);
}

void PanelFooterPresenter::readKeepsOpen() {
    const bool keeps = settings::current(settings::keepsPanelOpen);
    if (keeps == keepsOpen_) return;
    keepsOpen_ = keeps;
    emit keepsOpenChanged();
}

} // namespace mufflin
