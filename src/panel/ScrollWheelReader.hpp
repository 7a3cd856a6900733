#pragma once
// ScrollWheelReader: a transparent item that the cards and mixer strips put behind their
// content, filling their frame. It takes the scroll-wheel events meant for the area it
// covers, turns each into a new level with steppedVolume and stops it from scrolling
// anything else; clicks and drags pass through to the items around it. A horizontal swipe
// and the momentum that follows a fast swipe are left alone, so a list beneath still
// scrolls and a flick never changes a level.
//
// steppedVolume is the level after one scroll event, shared by the cards, the strips and
// the status icon, so scrolling feels the same everywhere: a trackpad moves the level
// continuously, a wheel in steps of two hundredths at the default speed. The reader takes
// the stored "scrollSpeed" from the store of its engine's ViewServices. Main thread.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWheelEvent;

namespace mufflin {

namespace platform {
class UserDefaults;
}

// One scroll event as the decisions need it.
struct WheelStep {
    double dx = 0;         // horizontal delta
    double dy = 0;         // vertical delta: positive is up (away from the user)
    bool precise = false;  // pixel deltas (trackpads, precise mice) rather than wheel lines
    bool inverted = false; // the deltas are reversed from the device (natural scrolling)
    bool momentum = false; // inertial scrolling after the fingers left

    static WheelStep from(const QWheelEvent& event);
};

class ScrollWheelReader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // The level the owner draws now; scrolling starts from it.
    Q_PROPERTY(float level READ level WRITE setLevel NOTIFY levelChanged)

public:
    // Whether the event is one to take: not momentum, and at least as vertical as it is
    // horizontal (equal deltas, two zeros included, count as vertical).
    static bool accepts(const WheelStep& step);
    // The new level for an event and a scroll speed (0.25...4).
    static float steppedVolume(const WheelStep& step, float level, double speed);

    explicit ScrollWheelReader(QQuickItem* parent = nullptr);

    float level() const { return level_; }
    void setLevel(float level);

    void classBegin() override;

signals:
    void levelChanged();
    // A scroll gave a level other than the one drawn; the detent tick has played.
    void scrolled(float level);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    platform::UserDefaults* store_ = nullptr;
    float level_ = 0;
};

} // namespace mufflin
