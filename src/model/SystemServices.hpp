#pragma once
// SystemServices: what the volume model and its features ask of the computer besides the
// audio server: the apps it knows and runs, the user's input, sleep and wake, and the
// permission to record system audio. The composition root gathers them from the world it
// chose and hands them to SoundModel, which hands each part the ones it uses; tests hand in
// their simulated world's. Plain references: every service outlives the model. Main thread.

namespace mufflin {

class AudioPermission;

namespace platform {
class Applications;
class InputState;
class PowerEvents;
} // namespace platform

struct SystemServices {
    AudioPermission& permission;
    platform::Applications& applications;
    platform::InputState& input;
    platform::PowerEvents& power;
};

} // namespace mufflin
