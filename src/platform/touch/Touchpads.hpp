#pragma once
// Touchpads: the multitouch trackpads of this machine and their contact frames. list()
// finds them (and says which it found but may not read), start() reads the chosen ones on
// a thread of their own until stop(), and watchArrivals() reports input devices coming,
// going or changing access, so the owner can look again.
//
// EvdevTouchpads reads the kernel's input devices; the trackpad edge monitor owns one.
// Main thread, except the frame handler, which runs on the reading thread.

#include "platform/touch/MultitouchParser.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mufflin::platform {

class Touchpads {
public:
    struct Device {
        qint64 ref = 0; // stable while the device stays attached
        QString name;
        // A mouse with a touch surface reports relative motion; a trackpad does not.
        bool hasRelativeMotion = false;
        // The surface in millimetres; 0 when the device does not say.
        double widthMM = 0;
        double heightMM = 0;
    };
    struct Listing {
        std::vector<Device> devices;
        QStringList unreadable; // trackpads found that this user may not read
    };
    using FrameHandler = std::function<void(qint64 device, const ContactFrame& frame)>;

    virtual ~Touchpads();

    virtual Listing list() = 0;
    // Reads the listed devices given (stopping any earlier reading) until stop().
    virtual void start(const std::vector<qint64>& devices, FrameHandler handler) = 0;
    // Returns when no handler call runs any more.
    virtual void stop() = 0;

    // `changed` runs on the main thread after each change among the input devices.
    virtual void watchArrivals(std::function<void()> changed) = 0;
    virtual void stopWatchingArrivals() = 0;
};

} // namespace mufflin::platform
