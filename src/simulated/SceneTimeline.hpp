#pragma once
// SceneTimeline: what a scene changes over time, so the simulated machine does not stand
// still: at a given second an app starts or stops playing or recording, or comes to the
// front; a device appears or goes; the default output changes; the user changes a device's
// volume. Read from the scene's "timeline" (resources/scenes/README.md) and played on the
// scheduler, each change through the same calls of the simulated world that a test makes,
// so the program learns of it the way it learns of the real thing.
//
// Owned by SimulatedWorld, which loads it with the scene; main starts it once the program
// is up, and a test starts it when it wants the world to move. Main thread.

#include "platform/Task.hpp"
#include "simulated/SimulatedAudioServer.hpp"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace mufflin::platform {

class Applications;

class SceneTimeline {
public:
    struct Event {
        enum class Kind {
            play,          // pid starts playing
            stopPlaying,   // pid stops playing
            record,        // pid starts recording
            stopRecording, // pid stops recording
            activate,      // pid comes to the front
            addDevice,     // device appears
            removeDevice,  // the device with uid goes
            setDefault,    // the device with uid becomes the default output
            setVolume,     // the user sets the device with uid to volume
        };
        Seconds at = 0; // after the timeline starts
        Kind kind = Kind::play;
        std::int32_t pid = 0;
        QString uid;
        hal::SimulatedAudioServer::Device device;
        float volume = 0;
    };

    // The scene's "timeline" in the order its events happen (events at the same second in
    // scene order); an empty one when there is none. None, and the reason naming the entry
    // in *error, when an entry is malformed or names a process or device the scene does
    // not have.
    static std::optional<std::vector<Event>> parse(const QJsonObject& scene, QString* error = nullptr);

    void setEvents(std::vector<Event> events);
    const std::vector<Event>& events() const { return events_; }

    // Plays the events, each at its time from now, on this server and workspace (which
    // outlive the timeline). Starting again starts over; stop() ends the play.
    void start(hal::SimulatedAudioServer& server, Applications& workspace);
    void stop() { playing_.cancel(); }
    bool isPlaying() const { return playing_.isRunning(); }

    // Makes one change now.
    static void apply(const Event& event, hal::SimulatedAudioServer& server, Applications& workspace);

private:
    static Task play(std::vector<Event> events, hal::SimulatedAudioServer* server, Applications* workspace);

    std::vector<Event> events_;
    Task playing_;
};

} // namespace mufflin::platform
