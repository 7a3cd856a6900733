#pragma once
// Hand: the tests' keyboard and pointer on a desktop of their own, as a person uses them: keys
// by name for the window that has the keyboard, the pointer moved to a point of the screen,
// clicks and wheel notches there. Each desktop gives one (the typist's virtual devices under
// KWin and sway, mutter's remote desktop under GNOME Shell); a call returns once the
// desktop has taken what it sent, false when it could not. Main thread.
//
//   desktop.hand().click(icon.center());
//   desktop.hand().wheel(icon.center(), Hand::Wheel::up);
//   desktop.hand().key("ctrl+alt+m");

#include <QPoint>
#include <QString>

#include <optional>

namespace mufflin::test {

class Hand {
public:
    enum class Wheel { up, down, left, right };

    virtual ~Hand() = default;

    // For the window that has the keyboard: "Return", "ctrl+alt+m" (xkb key names; ctrl, alt,
    // shift, super).
    virtual bool key(const QString& combo) = 0;
    // At a point of the screen.
    virtual bool move(QPoint point) = 0;
    virtual bool click(QPoint point, Qt::MouseButton button = Qt::LeftButton, int count = 1) = 0;
    virtual bool wheel(QPoint point, Wheel direction, int notches = 1) = 0;

    // Where the hand last put the pointer; empty before it first moved it.
    std::optional<QPoint> pointer() const { return pointer_; }

protected:
    std::optional<QPoint> pointer_;
};

} // namespace mufflin::test
