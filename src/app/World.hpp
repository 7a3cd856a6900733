#pragma once
// World: the machine the program runs on, chosen once at start-up and kept until exit; the
// one place that names both the real and the simulated services, each world installing its
// own.
//
// - The desktop: the sound of the real applications through PipeWire, the processes from
//   /proc, the running, front and installed applications from the X11 session and the
//   desktop entries, and audio capture allowed (PipeWire does not gate it for the desktop's
//   own programs).
// - The simulated machine of a scene (SimulatedWorld), which may also bring saved settings.
//
// MUFFLIN_AUDIO=pipewire or MUFFLIN_AUDIO=simulated chooses; unset, the desktop is chosen
// when a PipeWire server answers and no scene was asked for (MUFFLIN_SCENE), else the
// simulated demo scene. Main thread.

#include "platform/UserDefaults.hpp"

#include <memory>

namespace mufflin {

class World {
public:
    virtual ~World();
    // What the log calls it: "PipeWire" or the scene's path.
    virtual QString description() const = 0;
    // Plays the world's own changes over time (a scene's timeline) from now on.
    virtual void startTimeline() {}
    // At quit, before the model lets go of its taps: ends all of the program's IO at once, as
    // the audio server does when a process ends.
    virtual void endProgramIO() {}

protected:
    World() = default;
};

// Builds and installs the chosen world, logging which it is; none (with the reason logged)
// when it cannot start.
std::unique_ptr<World> chooseWorld(platform::UserDefaults& defaults);

} // namespace mufflin
