#pragma once
// InputState: what the program may know of the user's input devices: which mouse buttons
// are held right now, and how long ago the user last touched any input (keyboard, mouse,
// trackpad). The volume model avoids starting taps while a button is held and the
// permission is undecided; the quiet break measures how long the user has been away.
//
// SimulatedInputState answers from the simulated world (tests and the demo): the test
// presses and releases buttons and says when input last happened, on the scheduler's
// continuous clock. One shared instance, installed by main or the test fixture; main
// thread only.

#include "platform/Installed.hpp"
#include "platform/Scheduler.hpp"

namespace mufflin::platform {

class InputState : public Installed<InputState> {
public:
    virtual ~InputState();

    // Bit 0 the primary button, bit 1 the secondary, bit 2 the middle one, and so on.
    virtual unsigned pressedMouseButtons() const = 0;
    virtual Seconds secondsSinceLastInput() const = 0;

protected:
    InputState() = default;
};

class SimulatedInputState final : public InputState {
public:
    unsigned pressedMouseButtons() const override { return buttons_; }
    Seconds secondsSinceLastInput() const override;

    void pressMouseButton(unsigned button = 0);
    void releaseMouseButton(unsigned button = 0);
    // The user touched an input now (on the installed scheduler's continuous clock).
    void noteInput();
    // The last input happened this long ago.
    void setSecondsSinceLastInput(Seconds seconds);

private:
    unsigned buttons_ = 0;
    Seconds lastInput_ = 0;
    bool hasInput_ = false;
};

using ScopedInputState = ScopedInstall<InputState>;

} // namespace mufflin::platform
