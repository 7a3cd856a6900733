/*
 * Feeds the header's capsule and its menu. Changes in the device list, the default device, the
 * current profile key or the stored outputs lead to update(), which derives the label and the
 * own-settings mark and signals once if either differs. The menu is built anew at each opening,
 * and a pick goes through choose() back to the controller.
 */
#include "panel/OutputMenu.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/NativeMenu.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

OutputMenuPresenter::Label OutputMenuPresenter::labelFor(const QList<OutputDevice>& devices,
                                                         quint32 defaultID) {
    for (const OutputDevice& device : devices)
        if (device.id == defaultID) return {device.symbolName(), platform::shownName(device.displayName())};
    // Also reached with an empty list, which is how update() gets the label when there is no sound
    // model.
    return {QStringLiteral("hifispeaker"), QStringLiteral("No output")};
}

bool OutputMenuPresenter::hasOwnSettings(const OutputProfiles& profiles) {
    // The answer is false at three points: no current key, no output remembered under it, or a
    // remembered one without settings of its own.
    const auto& key = profiles.currentKey();
    if (!key) return false;
    const auto known = profiles.knownOutput(*key);
    return known && known->own.has_value();
}

MenuModel OutputMenuPresenter::menuFor(VolumeController& controller) {
    const OutputDeviceMonitor& devices = controller.devices();
    // Choice values are text, so a device id of 73 travels as "73" and is turned back with
    // toUInt() when picked.
    QList<MenuItem::Choice> choices;
    for (const OutputDevice& device : devices.devices())
        choices << MenuItem::Choice{platform::shownName(device.name), device.symbolName(),
                                    QString::number(device.id)};
    // The menu's callback could run after the controller is gone, so it holds a guarded pointer
    // and then does nothing.
    QPointer<VolumeController> target(&controller);
    // The picker's label is not shown: its rows stand in the menu itself.
    MenuItem picker =
        MenuItem::picker(QStringLiteral("Output"), QString(), choices,
                         QString::number(devices.defaultDeviceID()), true, [target](const QString& value) {
                             if (target) choose(*target, value.toUInt());
                         });
    return picker.items;
}

void OutputMenuPresenter::choose(VolumeController& controller, quint32 deviceID) {
    // The list is read again: the device may have gone while the menu was open.
    for (const OutputDevice& device : controller.devices().devices()) {
        if (device.id != deviceID) continue;
        controller.setDefaultOutput(device);
        return;
    }
}

OutputMenuPresenter::OutputMenuPresenter(QObject* parent) : QObject(parent) {}

void OutputMenuPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    // The connections come from the old model's monitor and profiles, not from the model itself,
    // so each is cut by its own handle; left in place they would keep calling update().
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    sound_ = sound;
    if (sound_) {
        OutputDeviceMonitor* devices = &sound_->controller().devices();
        OutputProfiles* profiles = &sound_->profiles();
        connections_
            << connect(devices, &OutputDeviceMonitor::devicesChanged, this, &OutputMenuPresenter::update)
            << connect(devices, &OutputDeviceMonitor::defaultDeviceIDChanged, this,
                       &OutputMenuPresenter::update)
            << connect(profiles, &OutputProfiles::currentKeyChanged, this, &OutputMenuPresenter::update)
            << connect(profiles, &OutputProfiles::outputsChanged, this, &OutputMenuPresenter::update);
    }
    emit soundChanged();
    update();
}

void OutputMenuPresenter::popupBelow(QQuickItem* capsule) {
    if (!capsule || !sound_) return;
    const QPoint position = capsule->mapToGlobal(QPointF(0, capsule->height() + 4)).toPoint();
    NativeMenu::popup(menuFor(sound_->controller()), position, capsule->window());
}

void OutputMenuPresenter::update() {
    const Label label = sound_ ? labelFor(sound_->controller().devices().devices(),
                                          sound_->controller().devices().defaultDeviceID())
                               : labelFor({}, 0);
    const bool own = sound_ && hasOwnSettings(sound_->profiles());
    // One signal serves symbol, name and mark. With no model the result equals the fields' initial
    // values, so a fresh presenter emits nothing here.
    if (label == label_ && own == hasOwnSettings_) return;
    label_ = label;
    hasOwnSettings_ = own;
    emit labelChanged();
}

} // namespace mufflin
