/*
 * Gathers what the panel's root view needs from the sound model and the stored settings, and
 * creates that view. Setting the sound subscribes to the signals that can alter the app lists, the
 * output grouping or the error line. List and grouping signals all end in updateContentIDs(),
 * which rebuilds the whole ID list and reports it only when it differs, while the error message is
 * read from the model on each call. Layout and diagnostics changes are passed on from the stored
 * settings.
 */
#include "panel/PanelPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "platform/UserDefaults.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

namespace mufflin {

// Reads the settings of the profiles' current target and joins the active effects, boost first. A
// boost amount of 0.25 gives "Louder +25%", and an equaliser curve that matches no preset gives
// plain "EQ".
std::optional<QString> PanelPresenter::effectsSummary(const OutputProfiles& profiles) {
    const SoundSettings settings = profiles.settings(profiles.currentTarget());
    QStringList parts;
    if (settings.isLouder) {
        // std::round takes halves away from zero.
        const double percent = std::round(settings.boostAmount * 100);
        // Converting NaN or infinity to an integer is undefined in C++, so such an amount is shown
        // as 0.
        parts << QStringLiteral("Louder +%1%").arg(std::isfinite(percent) ? qint64(percent) : 0);
    }
    if (settings.isEQOn) {
        const auto preset = eqpreset::matching(settings.eq);
        parts << (preset ? QStringLiteral("EQ ") + eqpreset::title(*preset) : QStringLiteral("EQ"));
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Order is part of the result: an app that moves from playing to silent changes the list even
// though the same IDs remain.
QStringList PanelPresenter::contentIDsOf(const VolumeController& controller) {
    QStringList ids;
    for (const auto* list : {&controller.pinnedApps(), &controller.playingApps(), &controller.silentApps()})
        for (const AudioApp& app : *list)
            ids << app.id;
    for (const auto& [device, apps] : controller.appsByOutput())
        ids << QString::number(device.id);
    return ids;
}

PanelPresenter::RootViewFactory PanelPresenter::rootViewFactory() {
    return [](QQmlEngine& engine, SoundModel& sound, OpenSettings openSettings) -> QQuickItem* {
        // The component can be local because the created item outlives it. The controller and
        // sound go in as initial properties, so the view's bindings find them on their first
        // evaluation.
        QQmlComponent component(&engine, QUrl(QLatin1String(viewUrl)));
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&sound.controller())},
             {QStringLiteral("sound"), QVariant::fromValue(&sound)}});
        auto* item = qobject_cast<QQuickItem*>(created);
        // Creation may have failed, leaving a null pointer that is harmless to delete, or the root
        // may not be a QQuickItem, in which case it is deleted here. The caller gets null either
        // way, and otherwise owns the returned item.
        if (!item) {
            qWarning().noquote() << component.errorString();
            delete created;
            return nullptr;
        }
        // findChild() searches below the item, so the presenter has to be a descendant of the
        // root. A view without one still loads, but has no way to open the settings.
        if (auto* presenter = item->findChild<PanelPresenter*>())
            presenter->openSettings = std::move(openSettings);
        return item;
    };
}

PanelPresenter::PanelPresenter(QObject* parent) : QObject(parent) {
    connect(&settings_, &StoredSettings::popoverLayoutChanged, this, &PanelPresenter::layoutChanged);
    connect(&settings_, &StoredSettings::showsDiagnosticsChanged, this,
            &PanelPresenter::showsDiagnosticsChanged);
}

void PanelPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    // The connections are kept one by one so that a change of sound cuts just these and leaves
    // those to settings_ alone.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    sound_ = sound;
    if (sound_) {
        // Takes any sender and signal, since the refresh needs none of the signal's arguments.
        const auto on = [this](auto* sender, auto signal) {
            connections_ << connect(sender, signal, this, &PanelPresenter::updateContentIDs);
        };
        on(&sound_->controller(), &VolumeController::listRefreshed);
        on(&sound_->controller(), &VolumeController::routesChanged);
        on(&sound_->controller().devices(), &OutputDeviceMonitor::devicesChanged);
        on(&sound_->controller().devices(), &OutputDeviceMonitor::defaultDeviceIDChanged);
        on(&sound_->presets(), &PresetController::outputsChanged);
        on(&sound_->presets(), &PresetController::activeIDChanged);
        connections_ << connect(&sound_->controller(), &VolumeController::errorMessageChanged, this,
                                &PanelPresenter::errorMessageChanged);
    }
    emit soundChanged();
    // The message is not cached, so there is no old text to compare; views are told to read it
    // again whenever the sound changes.
    emit errorMessageChanged();
    updateContentIDs();
}

QString PanelPresenter::layout() const {
    return settings_.popoverLayout();
}

QString PanelPresenter::errorMessage() const {
    // The model's message can start with an app's name, and the log keeps it as it is.
    return sound_ && sound_->controller().errorMessage()
               ? platform::shownName(*sound_->controller().errorMessage())
               : QString();
}

void PanelPresenter::showSettings() {
    if (openSettings) openSettings();
}

// The page is stored before the window is asked for, so a window that reads the setting as it
// opens finds the new page.
void PanelPresenter::openSettingsPage(const QString& page) {
    // Made by the panel's QML, which has no store to hand it.
    platform::UserDefaults::standard().set(settings::name(settings::settingsPage), page);
    showSettings();
}

void PanelPresenter::updateContentIDs() {
    const QStringList ids = sound_ ? contentIDsOf(sound_->controller()) : QStringList();
    if (ids == contentIDs_) return;
    contentIDs_ = ids;
    emit contentIDsChanged();
}

} // namespace mufflin
