/*
 * Joins the panel's root view to the volume model: it loads the view, relays the model's signals
 * and sums up the sound effects in force. setController() moves the connections from the old
 * controller to the new one. The signals for apps, routes, devices and presets all lead to
 * updateContentIDs(), which compares a fresh id list with the last and reports only a difference.
 */
#include "panel/PopoverPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "platform/UserDefaults.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

namespace mufflin {

VolumeController* PopoverPresenter::controller() const {
    return controller_;
}

std::optional<QString> PopoverPresenter::effectsSummary(const VolumeController& controller) {
    const OutputProfiles& profiles = controller.profiles();
    const SoundSettings settings = profiles.settings(profiles.currentTarget());
    QStringList parts;
    // Turns the fraction into whole percent: 0.25 gives "Louder +25%", and 0.125 is 12.5, which
    // becomes 13. An infinite or NaN amount shows 0, since converting it to an integer would be
    // undefined.
    if (settings.isLouder) {
        // std::round takes halves away from zero.
        const double percent = std::round(settings.boostAmount * 100);
        parts << QStringLiteral("Louder +%1%").arg(std::isfinite(percent) ? qint64(percent) : 0);
    }
    if (settings.isEQOn) {
        // Settings that match no preset show as a bare "EQ".
        const auto preset = eqpreset::matching(settings.eq);
        parts << (preset ? QStringLiteral("EQ ") + eqpreset::title(*preset) : QStringLiteral("EQ"));
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The ids come in a fixed sequence: pinned, playing and silent apps, then output devices. Order
// counts in the later comparison, so an app that moves from silent to playing can change the list
// even though the set of ids stays the same.
QStringList PopoverPresenter::contentIDsOf(const VolumeController& controller) {
    QStringList ids;
    for (const auto* list : {&controller.pinnedApps(), &controller.playingApps(), &controller.silentApps()})
        for (const AudioApp& app : *list)
            ids << app.id;
    for (const auto& [device, apps] : controller.appsByOutput())
        ids << QString::number(device.id);
    return ids;
}

PopoverPresenter::RootViewFactory PopoverPresenter::rootViewFactory() {
    return [](QQmlEngine& engine, VolumeController& controller, OpenSettings openSettings) -> QQuickItem* {
        QQmlComponent component(&engine, QUrl(QLatin1String(viewUrl)));
        // As an initial property the controller is set before the view completes, so its bindings
        // find it on their first run.
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
        auto* item = qobject_cast<QQuickItem*>(created);
        // Covers both a failed load, where created is null, and a root that is no QQuickItem;
        // deleting null is harmless.
        if (!item) {
            qWarning().noquote() << component.errorString();
            delete created;
            return nullptr;
        }
        // Takes the first presenter found among the item's descendants; a view without one is
        // still returned, and the callback is dropped.
        if (auto* presenter = item->findChild<PopoverPresenter*>())
            presenter->openSettings = std::move(openSettings);
        return item;
    };
}

PopoverPresenter::PopoverPresenter(QObject* parent) : QObject(parent) {
    connect(&settings_, &StoredSettings::popoverLayoutChanged, this, &PopoverPresenter::layoutChanged);
    connect(&settings_, &StoredSettings::showsDiagnosticsChanged, this,
            &PopoverPresenter::showsDiagnosticsChanged);
}

void PopoverPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    // Without this the previous controller, if still alive, would go on triggering updates here.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    controller_ = controller;
    if (controller_) {
        // One slot serves signals from three different senders; each connection is kept so that
        // the next change of controller can undo it.
        const auto on = [this](auto* sender, auto signal) {
            connections_ << connect(sender, signal, this, &PopoverPresenter::updateContentIDs);
        };
        on(controller_.data(), &VolumeController::pinnedAppsChanged);
        on(controller_.data(), &VolumeController::playingAppsChanged);
        on(controller_.data(), &VolumeController::silentAppsChanged);
        on(controller_.data(), &VolumeController::routesChanged);
        on(&controller_->devices(), &OutputDeviceMonitor::devicesChanged);
        on(&controller_->devices(), &OutputDeviceMonitor::defaultDeviceIDChanged);
        on(&controller_->presets(), &PresetController::outputsChanged);
        on(&controller_->presets(), &PresetController::activeIDChanged);
        connections_ << connect(controller_.data(), &VolumeController::errorMessageChanged, this,
                                &PopoverPresenter::errorMessageChanged);
    }
    // Sent for a null controller too, so the views drop the old error and updateContentIDs()
    // empties the list.
    emit controllerChanged();
    emit errorMessageChanged();
    updateContentIDs();
}

QString PopoverPresenter::layout() const {
    return settings_.popoverLayout();
}

QString PopoverPresenter::errorMessage() const {
    return controller_ && controller_->errorMessage() ? *controller_->errorMessage() : QString();
}

void PopoverPresenter::showSettings() {
    if (openSettings) openSettings();
}

void PopoverPresenter::openSettingsPage(const QString& page) {
    // The page is stored before the window is asked for, so whatever opens it can already read the
    // choice.
    platform::UserDefaults::standard().set(QLatin1String(settingsPageKey), page);
    showSettings();
}

void PopoverPresenter::updateContentIDs() {
    const QStringList ids = controller_ ? contentIDsOf(*controller_) : QStringList();
    if (ids == contentIDs_) return;
    contentIDs_ = ids;
    emit contentIDsChanged();
}

} // namespace mufflin
