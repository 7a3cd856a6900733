#pragma once
// OutputPicker: where one app plays: the "Play On" choice of an app's menu and of its
// output button: the system's default output ("System Output (Speakers)"), every
// connected output, and the app's remembered output when it is not connected ("Earbuds
// (not connected)"). The check sits on the app's route (the active preset's output for
// it, else its saved one), or on the default output when it has none. Choosing a
// connected output routes the app there; choosing the default output or the output that
// is not connected clears the route, so the app follows the default output again.
// Main thread.

#include "toolkit/MenuModel.hpp"

namespace mufflin {

class OutputDeviceMonitor;
class VolumeController;

class OutputPicker {
public:
    OutputPicker() = delete;

    // The name of the system's default output as shown: its data source's, else its own;
    // "none" when no listed output is the default.
    static QString defaultOutputName(const OutputDeviceMonitor& devices);
    static QList<MenuItem::Choice> choices(const VolumeController& controller, const QString& appID);
    // The route's UID, or "" (the default output) when the app has none.
    static QString selection(const VolumeController& controller, const QString& appID);
    static void choose(VolumeController& controller, const QString& appID, const QString& uid);
    // The picker as a menu item; it finds the controller and the app again when chosen.
    static MenuItem item(VolumeController& controller, const QString& appID, bool isInline);
};

} // namespace mufflin
