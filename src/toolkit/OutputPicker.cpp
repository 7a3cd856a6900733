/*
 * Builds the list of outputs for one app and turns the chosen entry back into a route. The three
 * parts agree on the uid: choices puts an empty one on the default output, selection returns an
 * empty one when there is no route, and choose hands setRoute an empty optional for a uid that is
 * not listed.
 */
#include "toolkit/OutputPicker.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"

namespace mufflin {

QString OutputPicker::defaultOutputName(const OutputDeviceMonitor& devices) {
    for (const OutputDevice& device : devices.devices())
        if (device.id == devices.defaultDeviceID()) return platform::shownName(device.displayName());
    return QStringLiteral("none");
}

QList<MenuItem::Choice> OutputPicker::choices(const VolumeController& controller, const QString& appID) {
    const OutputDeviceMonitor& devices = controller.devices();
    QList<MenuItem::Choice> list{
        {QStringLiteral("System Output (%1)").arg(defaultOutputName(devices)), QString(), QString()},
        MenuItem::Choice::divider()};
    for (const OutputDevice& device : devices.devices())
        list << MenuItem::Choice{platform::shownName(device.name), device.symbolName(), device.uid};
    const auto route = controller.route(appID);
    // The list of devices lacks a route's output while it is away, so it gets an entry from the
    // route's own name and uid; otherwise selection would return a uid that no entry has.
    if (route && std::none_of(devices.devices().begin(), devices.devices().end(),
                              [&](const OutputDevice& d) { return d.uid == route->uid; }))
        list << MenuItem::Choice{platform::shownName(route->name) + QStringLiteral(" (not connected)"),
                                 QString(), route->uid};
    return list;
}

QString OutputPicker::selection(const VolumeController& controller, const QString& appID) {
    const auto route = controller.route(appID);
    return route ? route->uid : QString();
}

void OutputPicker::choose(VolumeController& controller, const QString& appID, const QString& uid) {
    // Only a connected output can be chosen as a route; anything else means the default.
    std::optional<OutputDevice> chosen;
    for (const OutputDevice& device : controller.devices().devices())
        if (device.uid == uid) {
            chosen = device;
            break;
        }
    controller.setRoute(chosen, appID);
}

MenuItem OutputPicker::item(VolumeController& controller, const QString& appID, bool isInline) {
    // The entries and the selection are computed here, once; an item already made does not follow
    // later changes of devices or route.
    return MenuItem::picker(
        QStringLiteral("Play On"), QStringLiteral("hifispeaker"), choices(controller, appID),
        selection(controller, appID), isInline,
        [controller = QPointer<VolumeController>(&controller), appID](const QString& uid) {
            // The QPointer is null if the controller has gone in the meantime, and the choice then
            // does nothing. choose searches the devices afresh, so an output unplugged while the
            // menu was open counts as not listed.
            if (controller) choose(*controller, appID, uid);
        });
}

} // namespace mufflin
