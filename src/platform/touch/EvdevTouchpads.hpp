#pragma once
// EvdevTouchpads: the trackpads among the kernel's input devices (/dev/input/event*). A
// trackpad is a pointing device with the slotted multitouch protocol and a finger tool that
// is not a touchscreen; sysfs tells which devices those are without opening them, so a
// trackpad this user may not read is still named. Reading the devices takes membership of
// the "input" group (or an access rule of the desktop); the program never asks for more.
//
// Device changes come from inotify on the device folder: nodes appear and go, and their
// access changes once the device manager has set them up.
//
// Main thread; frames are read on a TouchReader thread.

#include "platform/touch/TouchReader.hpp"
#include "platform/touch/Touchpads.hpp"

#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace mufflin::platform {

class EvdevTouchpads final : public Touchpads {
public:
    // The folders are those of the system unless a test points elsewhere.
    explicit EvdevTouchpads(QString deviceFolder = QStringLiteral("/dev/input"),
                            QString sysfsFolder = QStringLiteral("/sys/class/input"));
    ~EvdevTouchpads() override;

    Listing list() override;
    void start(const std::vector<qint64>& devices, FrameHandler handler) override;
    void stop() override;
    void watchArrivals(std::function<void()> changed) override;
    void stopWatchingArrivals() override;

    // Reads what inotify has noted and reports a change when there was one; the socket
    // notifier calls it, tests call it directly.
    void readArrivals();

private:
    struct Opened {
        int fd = -1;
        MultitouchParser::Range x, y;
        int slotCount = 0;
    };
    void closeOpened();

    QString deviceFolder_;
    QString sysfsFolder_;
    std::map<qint64, Opened> opened_; // from the last list() until start() or stop()
    TouchReader reader_;
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> arrivals_;
    std::function<void()> changed_;
};

} // namespace mufflin::platform
