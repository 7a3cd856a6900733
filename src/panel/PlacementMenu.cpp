/*
 * Builds an app's placement menu from the controller's state and the stored settings, and opens it
 * at a point on screen. popupAt() asks menu(), which hands the stored inputs to the static
 * items(). The store is fetched in classBegin(), so menu() gives an empty model before that, and
 * also without a controller or an app id. Nothing built is kept: each opening reads the state
 * again.
 */
#include "panel/PlacementMenu.hpp"

#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/NativeMenu.hpp"
#include "toolkit/OutputPicker.hpp"
#include "toolkit/StoredSettings.hpp"
#include "toolkit/ViewServices.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

MenuModel PlacementMenu::items(VolumeController& controller, const platform::UserDefaults& store,
                               const QString& appID, const QString& appName) {
    // The actions run later, when an item is chosen, so they hold a weak pointer and the id by
    // value; if the controller is gone by then, the choice does nothing.
    const QPointer<VolumeController> weak(&controller);
    const auto place = [weak, appID](PanelPlacement placement) {
        return [weak, appID, placement] {
            if (weak) weak->setPinned(placement, appID);
        };
    };
    const AppVolume level = controller.effectiveLevel(appID);
    // Either source makes the app pinned. With the id in pinnedAppIDs() and a stored placement of
    // quiet, the menu offers "Unpin" and "Keep in Quiet Apps", not "Move Up While Playing".
    const bool pinned =
        controller.pinnedAppIDs().contains(appID) || level.placement == PanelPlacement::pinned;

    const QString name = platform::shownName(appName);
    MenuModel menu;
    if (pinned)
        menu << MenuItem::button(QStringLiteral("Unpin ") + name, QStringLiteral("pin.slash"),
                                 place(PanelPlacement::automatic));
    else
        menu << MenuItem::button(QStringLiteral("Pin ") + name + QStringLiteral(" to Top"),
                                 QStringLiteral("pin"), place(PanelPlacement::pinned));
    // A pinned app stands at the top whatever its stored placement says.
    if (!pinned && level.placement == PanelPlacement::quiet)
        menu << MenuItem::button(QStringLiteral("Move Up While Playing"), QStringLiteral("arrow.up"),
                                 place(PanelPlacement::automatic));
    else
        menu << MenuItem::button(QStringLiteral("Keep in Quiet Apps"), QStringLiteral("moon"),
                                 place(PanelPlacement::quiet));
    menu << MenuItem::button(QStringLiteral("Hide from Panel"), QStringLiteral("eye.slash"),
                             place(PanelPlacement::hidden));
    menu << MenuItem::separator() << OutputPicker::item(controller, appID, false);
    // The choice stays stored while ducking is off; it only shows when it matters.
    if (settings::current(settings::ducksDuringCalls, store)) {
        // The check mark is the state at building time; the handler gets the new state as its
        // argument.
        menu << MenuItem::separator()
             << MenuItem::toggle(QStringLiteral("Ignore During Calls"),
                                 QStringLiteral("phone.badge.checkmark"),
                                 controller.callIgnoredAppIDs().contains(appID), [weak, appID](bool ignored) {
                                     if (weak) weak->setIgnoresCalls(ignored, appID);
                                 });
    }
    menu << MenuItem::separator()
         << MenuItem::hint(QStringLiteral("Change it later in Settings \u203A Apps"));
    return menu;
}

VolumeController* PlacementMenu::controller() const {
    return controller_;
}

void PlacementMenu::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    // Held as a QPointer, which turns null by itself when the controller is destroyed; hence the
    // tests in menu() and popupAt().
    controller_ = controller;
    emit changed();
}

void PlacementMenu::setAppID(const QString& id) {
    if (appID_ == id) return;
    appID_ = id;
    emit changed();
}

void PlacementMenu::setAppName(const QString& name) {
    if (appName_ == name) return;
    appName_ = name;
    emit changed();
}

void PlacementMenu::classBegin() {
    // The QML engine calls this before it assigns the properties, so the store is there by the
    // time a controller or id arrives.
    store_ = &ViewServices::of(*this).store();
}

MenuModel PlacementMenu::menu() const {
    if (!store_ || !controller_ || appID_.isEmpty()) return {};
    return items(*controller_, *store_, appID_, appName_);
}

void PlacementMenu::popupAt(QQuickItem* item, QPointF position) {
    if (!item || !controller_) return;
    // The position is in the item's own coordinates, while the popup takes whole screen
    // coordinates.
    NativeMenu::popup(menu(), item->mapToGlobal(position).toPoint(), item->window());
}

} // namespace mufflin
