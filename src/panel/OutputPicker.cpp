/*
 * Builds the menu in which an app's output is picked, and drives the round button that opens it.
 * Choices are matched by device UID: choices() lists them, selection() gives the UID to check, and
 * choose() turns a picked UID back into a device for the controller's route. The button presenter
 * keeps no copy of the route; update() asks the controller for it again after each input change or
 * route, preset or output signal, then hands a face and texts to its base class. The menu is
 * likewise built afresh each time it is asked for.
 */
#include "panel/OutputPicker.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "panel/NativeMenu.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

QString OutputPicker::defaultOutputName(const OutputDeviceMonitor& devices) {
    for (const OutputDevice& device : devices.devices())
        if (device.id == devices.defaultDeviceID()) return device.displayName();
    return QStringLiteral("none");
}

// Each choice is a title, a symbol and the UID that choose() gets back. The first one carries an
// empty UID, the same value selection() returns for an app without a route, so the check lands on
// it.
QList<MenuItem::Choice> OutputPicker::choices(const VolumeController& controller, const QString& appID) {
    const OutputDeviceMonitor& devices = controller.devices();
    QList<MenuItem::Choice> list{
        {QStringLiteral("System Output (%1)").arg(defaultOutputName(devices)), QString(), QString()},
        MenuItem::Choice::divider()};
    for (const OutputDevice& device : devices.devices())
        list << MenuItem::Choice{device.name, device.symbolName(), device.uid};
    const auto route = controller.route(appID);
    // A route whose UID matches no listed device still needs a row, or the check would have
    // nowhere to sit. With a route to "Earbuds" unplugged, the list ends in "Earbuds (not
    // connected)" under the stored UID.
    if (route && std::none_of(devices.devices().begin(), devices.devices().end(),
                              [&](const OutputDevice& d) { return d.uid == route->uid; }))
        list << MenuItem::Choice{route->name + QStringLiteral(" (not connected)"), QString(), route->uid};
    return list;
}

QString OutputPicker::selection(const VolumeController& controller, const QString& appID) {
    const auto route = controller.route(appID);
    return route ? route->uid : QString();
}

void OutputPicker::choose(VolumeController& controller, const QString& appID, const QString& uid) {
    // Only a connected output can be chosen as a route; anything else means the default.
    std::optional<OutputDevice> chosen;
    // The empty UID of the first choice and the UID of an unplugged output match nothing here, so
    // setRoute() gets an empty optional.
    for (const OutputDevice& device : controller.devices().devices())
        if (device.uid == uid) {
            chosen = device;
            break;
        }
    controller.setRoute(chosen, appID);
}

// The handler can run long after the menu was built, so it holds the controller through a QPointer
// and the app ID by value. If the controller is gone by then, the pick does nothing.
MenuItem OutputPicker::item(VolumeController& controller, const QString& appID, bool isInline) {
    return MenuItem::picker(
        QStringLiteral("Play On"), QStringLiteral("hifispeaker"), choices(controller, appID),
        selection(controller, appID), isInline,
        [controller = QPointer<VolumeController>(&controller), appID](const QString& uid) {
            if (controller) choose(*controller, appID, uid);
        });
}

RoundButtonPresenter::Face OutputButtonPresenter::faceFor(bool hasRoute) {
    if (hasRoute)
        return {QStringLiteral("hifispeaker.fill"), RoundIconStyle::On, {}, QStringLiteral("output")};
    return {QStringLiteral("hifispeaker"), RoundIconStyle::Off, {}, QStringLiteral("output")};
}

RoundButtonPresenter::Texts OutputButtonPresenter::textsFor(const std::optional<QString>& routeName,
                                                            const QString& target) {
    const QString label = QStringLiteral("Output for ") + target;
    if (routeName) return {target + QStringLiteral(" plays on ") + *routeName, label};
    return {QStringLiteral("Choose where ") + target + QStringLiteral(" plays"), label};
}

OutputButtonPresenter::OutputButtonPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    update();
}

void OutputButtonPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    // Both senders must be released while controller_ still names the old controller, because its
    // presets are reached through it. A destroyed controller reads as null here, and Qt has
    // already dropped its connections.
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
        disconnect(&controller_->presets(), nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        // The route lives in the saved routes or in the active preset's outputs.
        connect(controller_, &VolumeController::routesChanged, this, &OutputButtonPresenter::update);
        connect(&controller_->presets(), &PresetController::outputsChanged, this,
                &OutputButtonPresenter::update);
        connect(&controller_->presets(), &PresetController::activeIDChanged, this,
                &OutputButtonPresenter::update);
    }
    emit inputsChanged();
    update();
}

void OutputButtonPresenter::setAppID(const QString& id) {
    if (appID_ == id) return;
    appID_ = id;
    emit inputsChanged();
    update();
}

void OutputButtonPresenter::setTarget(const QString& target) {
    if (target_ == target) return;
    target_ = target;
    emit inputsChanged();
    update();
}

// Without a controller the button looks as it does for an app with no route.
void OutputButtonPresenter::update() {
    const auto route = controller_ ? controller_->route(appID_) : std::nullopt;
    show(faceFor(route.has_value()), textsFor(route ? std::optional(route->name) : std::nullopt, target_));
}

MenuModel OutputButtonPresenter::menu() const {
    if (!controller_) return {};
    return {OutputPicker::item(*controller_, appID_, true)};
}

void OutputButtonPresenter::popupBelow(QQuickItem* button) {
    if (!button || !controller_) return;
    // The menu opens 4 units under the button's lower left corner, in global coordinates.
    const QPoint position = button->mapToGlobal(QPointF(0, button->height() + 4)).toPoint();
    NativeMenu::popup(menu(), position, button->window());
}

} // namespace mufflin
