#pragma once
// OutsideClickMonitor: tells when the user presses the left or right mouse button anywhere
// outside the program's own windows, the way the panel learns that the user has moved on.
// It reports the pointer's position in logical pixels. start() and stop() come and go with
// the panel; a monitor that is not running reports nothing.
//
// X11OutsideClickMonitor listens to XInput2's raw button presses on the root window over a
// connection of its own (raw events reach it whoever holds a grab, and they come for every
// window), asks where the pointer is, and drops presses over the program's visible
// windows, which see their clicks themselves. NoOutsideClicks is the monitor where there is
// no X11 (loss of focus still closes the panel there). Main thread.

#include <QObject>
#include <QPointF>

#include <memory>

class QSocketNotifier;

namespace mufflin::platform {

class OutsideClickMonitor : public QObject {
    Q_OBJECT
public:
    ~OutsideClickMonitor() override;

    // The monitor for this session: X11's when the program runs on X11 and the server has
    // XInput 2.2, else one that never reports.
    static std::unique_ptr<OutsideClickMonitor> forSession();

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    // A left or right button went down outside the program's windows.
    void clicked(QPointF logicalPosition);

protected:
    explicit OutsideClickMonitor(QObject* parent = nullptr) : QObject(parent) {}
};

class NoOutsideClicks final : public OutsideClickMonitor {
    Q_OBJECT
public:
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

private:
    bool running_ = false;
};

class X11OutsideClickMonitor final : public OutsideClickMonitor {
    Q_OBJECT
public:
    // None when the display cannot be opened or lacks XInput 2.2.
    static std::unique_ptr<X11OutsideClickMonitor> open();
    ~X11OutsideClickMonitor() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }

private:
    struct Connection;
    explicit X11OutsideClickMonitor(std::unique_ptr<Connection> connection);
    void select(bool on);
    void readEvents();
    void handlePress(int button);

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    bool running_ = false;
};

// Whether a logical point lies on one of the program's visible top-level windows (inside
// its mask, when it has one).
bool isOverOwnWindow(QPointF logicalPosition);

} // namespace mufflin::platform
