#pragma once
// StartupLog: what the program sees of the audio world, written to its log at start-up
// (the devices with their keys), so a run on a scene shows at a glance what it found.
// Main thread.

namespace mufflin {

void logAudioWorld();

} // namespace mufflin
