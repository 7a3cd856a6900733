#pragma once
// X11InputState: the input state of a real X11 session (XWayland included): the mouse
// buttons held, from the pointer's state, and the time since the last input, from the
// screen-saver extension's idle counter. main installs it when a display can be opened,
// and the simulated one otherwise. Main thread.

#include "platform/input/InputState.hpp"

#include <memory>

namespace mufflin::platform {

class X11InputState final : public InputState {
public:
    // None when no X display can be opened or it lacks the screen-saver extension.
    static std::unique_ptr<X11InputState> open();
    ~X11InputState() override;

    unsigned pressedMouseButtons() const override;
    Seconds secondsSinceLastInput() const override;

private:
    explicit X11InputState(void* display);
    void* display_;
};

} // namespace mufflin::platform
