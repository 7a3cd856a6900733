#pragma once
// MultitouchParser: the contacts of one multitouch device from its kernel input events
// (the slotted protocol: ABS_MT_SLOT picks a slot, ABS_MT_TRACKING_ID starts a contact in it
// or, with -1, ends it, the position axes move it), one frame at each SYN_REPORT. A contact
// reported as a palm is left out. Positions become fractions of the axis ranges, x growing
// to the right and y growing upward (the device's y grows downward).
//
// After SYN_DROPPED the kernel lost events: everything up to the next SYN_REPORT is
// dropped, and the parser then needs the device's current slots (resync) before it goes on.
//
// A plain value; used on the touch reader's thread.

#include <QtGlobal>

#include <optional>
#include <vector>

namespace mufflin::platform {

// One finger on a trackpad.
struct Contact {
    qint32 id = 0; // the kernel's tracking id, stable while the finger stays down
    double x = 0;  // 0 at the left edge, 1 at the right
    double y = 0;  // 0 at the bottom edge (the side nearer the user), 1 at the top
    bool operator==(const Contact&) const = default;
};

struct ContactFrame {
    double time = 0; // seconds, the report's time stamp
    std::vector<Contact> contacts;
    bool operator==(const ContactFrame&) const = default;
};

// One input_event record.
struct InputEvent {
    double time = 0;
    quint16 type = 0;
    quint16 code = 0;
    qint32 value = 0;
};

class MultitouchParser {
public:
    struct Range {
        qint32 min = 0;
        qint32 max = 0;
    };
    struct Slot {
        qint32 trackingID = -1; // -1: no contact
        qint32 x = 0;
        qint32 y = 0;
        qint32 toolType = 0; // MT_TOOL_FINGER, MT_TOOL_PALM, ...
        bool operator==(const Slot&) const = default;
    };

    MultitouchParser(Range x, Range y, int slotCount);

    // One event; the frame when it is a SYN_REPORT that completes one.
    std::optional<ContactFrame> feed(const InputEvent& event);

    // True once the events lost at a SYN_DROPPED have been skipped, until resync().
    bool needsResync() const { return needsResync_; }
    // The device's current state, read after a drop; gives the frame it amounts to, at the
    // time of the report that ended the drop.
    ContactFrame resync(int currentSlot, const std::vector<Slot>& states);

    const std::vector<Slot>& slotStates() const { return slots_; }

private:
    ContactFrame frame(double time) const;
    double fraction(qint32 value, Range range) const;

    Range x_;
    Range y_;
    std::vector<Slot> slots_;
    int current_ = 0;
    bool dropping_ = false;
    bool needsResync_ = false;
    double dropTime_ = 0;
};

} // namespace mufflin::platform
