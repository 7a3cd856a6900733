#include "panel/WaveformPulse.hpp"

namespace mufflin {

WaveformPulse& WaveformPulse::shared() {
    static WaveformPulse* instance = new WaveformPulse;
    return *instance;
}

void WaveformPulse::hold() {
    ++holders_;
    // Also after a scheduler went away with the last beat: that task ended with it.
    if (!beat_.isRunning()) beat_ = beat(this);
}

void WaveformPulse::release() {
    if (holders_ == 0) return;
    if (--holders_ > 0) return;
    beat_.cancel();
    // The next hold starts from the first bar.
    step_ = 0;
}

Task WaveformPulse::beat(WaveformPulse* pulse) {
    // The shared pulse lives as long as the program.
    for (;;) {
        const bool slept = co_await sleepFor(stepInterval);
        if (!slept) co_return;
        pulse->step_ = (pulse->step_ + 1) % steps;
        emit pulse->levelChanged();
    }
}

} // namespace mufflin
