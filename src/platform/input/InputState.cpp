/*
 * Button state is a bit mask and idle time is the clock minus a stored moment; pressing or
 * releasing a button also counts as input.
 */
#include "platform/input/InputState.hpp"

namespace mufflin::platform {

InputState::~InputState() = default;

Seconds SimulatedInputState::secondsSinceLastInput() const {
    // No input yet: the user has been away since the clock began.
    const Seconds now = Scheduler::shared().now();
    return hasInput_ ? now - lastInput_ : now;
}

void SimulatedInputState::pressMouseButton(unsigned button) {
    buttons_ |= 1u << button;
    noteInput();
}

void SimulatedInputState::releaseMouseButton(unsigned button) {
    buttons_ &= ~(1u << button);
    noteInput();
}

void SimulatedInputState::noteInput() {
    lastInput_ = Scheduler::shared().now();
    hasInput_ = true;
}

void SimulatedInputState::setSecondsSinceLastInput(Seconds seconds) {
    // At clock time 100, 30 seconds ago is stored as 70, so the idle time keeps growing from 30.
    lastInput_ = Scheduler::shared().now() - seconds;
    hasInput_ = true;
}

} // namespace mufflin::platform
