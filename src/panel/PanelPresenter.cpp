#include "panel/PanelPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "platform/UserDefaults.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

namespace mufflin {

VolumeController* PanelPresenter::controller() const {
    return controller_;
}

std::optional<QString> PanelPresenter::effectsSummary(const VolumeController& controller) {
    const OutputProfiles& profiles = controller.profiles();
    const SoundSettings settings = profiles.settings(profiles.currentTarget());
    QStringList parts;
    if (settings.isLouder) {
        // std::round takes halves away from zero.
        const double percent = std::round(settings.boostAmount * 100);
        parts << QStringLiteral("Louder +%1%").arg(std::isfinite(percent) ? qint64(percent) : 0);
    }
    if (settings.isEQOn) {
        const auto preset = eqpreset::matching(settings.eq);
        parts << (preset ? QStringLiteral("EQ ") + eqpreset::title(*preset) : QStringLiteral("EQ"));
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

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
        QQmlComponent component(&engine, QUrl(QLatin1String(viewUrl)));
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&sound.controller())}});
        auto* item = qobject_cast<QQuickItem*>(created);
        if (!item) {
            qWarning().noquote() << component.errorString();
            delete created;
            return nullptr;
        }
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

void PanelPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    controller_ = controller;
    if (controller_) {
        const auto on = [this](auto* sender, auto signal) {
            connections_ << connect(sender, signal, this, &PanelPresenter::updateContentIDs);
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
                                &PanelPresenter::errorMessageChanged);
    }
    emit controllerChanged();
    emit errorMessageChanged();
    updateContentIDs();
}

QString PanelPresenter::layout() const {
    return settings_.popoverLayout();
}

QString PanelPresenter::errorMessage() const {
    return controller_ && controller_->errorMessage() ? *controller_->errorMessage() : QString();
}

void PanelPresenter::showSettings() {
    if (openSettings) openSettings();
}

void PanelPresenter::openSettingsPage(const QString& page) {
    platform::UserDefaults::standard().set(QLatin1String(settingsPageKey), page);
    showSettings();
}

void PanelPresenter::updateContentIDs() {
    const QStringList ids = controller_ ? contentIDsOf(*controller_) : QStringList();
    if (ids == contentIDs_) return;
    contentIDs_ = ids;
    emit contentIDsChanged();
}

} // namespace mufflin
