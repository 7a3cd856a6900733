#include "platform/input/InputState.hpp"

#include <cassert>

namespace mufflin::platform {

namespace {
InputState* installed = nullptr;
} // namespace

InputState::~InputState() = default;

InputState& InputState::shared() {
    assert(installed && "no input state installed");
    return *installed;
}

bool InputState::isInstalled() { return installed != nullptr; }

void InputState::install(InputState* state) { installed = state; }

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
    lastInput_ = Scheduler::shared().now() - seconds;
    hasInput_ = true;
}

ScopedInputState::ScopedInputState(InputState& state) : previous_(installed) { InputState::install(&state); }
ScopedInputState::~ScopedInputState() { InputState::install(previous_); }

} // namespace mufflin::platform
