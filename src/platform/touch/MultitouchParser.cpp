#include "platform/touch/MultitouchParser.hpp"

#include <linux/input.h>

#include <algorithm>

namespace mufflin::platform {

MultitouchParser::MultitouchParser(Range x, Range y, int slotCount)
    : x_(x), y_(y), slots_(std::size_t(std::max(slotCount, 1))) {}

double MultitouchParser::fraction(qint32 value, Range range) const {
    if (range.max <= range.min) return 0;
    return std::clamp(double(value - range.min) / double(range.max - range.min), 0.0, 1.0);
}

ContactFrame MultitouchParser::frame(double time) const {
    ContactFrame result{time, {}};
    for (const Slot& slot : slots_) {
        if (slot.trackingID < 0 || slot.toolType == MT_TOOL_PALM) continue;
        result.contacts.push_back(Contact{slot.trackingID, fraction(slot.x, x_), 1.0 - fraction(slot.y, y_)});
    }
    return result;
}

std::optional<ContactFrame> MultitouchParser::feed(const InputEvent& event) {
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        dropping_ = true;
        return std::nullopt;
    }
    if (dropping_) {
        if (event.type == EV_SYN && event.code == SYN_REPORT) {
            dropping_ = false;
            needsResync_ = true;
            dropTime_ = event.time;
        }
        return std::nullopt;
    }
    // Until the state is read again, what follows would build on a wrong picture.
    if (needsResync_) return std::nullopt;

    if (event.type == EV_SYN && event.code == SYN_REPORT) return frame(event.time);
    if (event.type != EV_ABS) return std::nullopt;

    if (event.code == ABS_MT_SLOT) {
        current_ = event.value;
        return std::nullopt;
    }
    // Events for a slot the device did not announce are ignored.
    if (current_ < 0 || std::size_t(current_) >= slots_.size()) return std::nullopt;
    Slot& slot = slots_[std::size_t(current_)];
    switch (event.code) {
    case ABS_MT_TRACKING_ID:
        // The slot's other values stay: the kernel sends only those that change, also for
        // the next contact in the same slot.
        slot.trackingID = event.value < 0 ? -1 : event.value;
        break;
    case ABS_MT_POSITION_X:
        slot.x = event.value;
        break;
    case ABS_MT_POSITION_Y:
        slot.y = event.value;
        break;
    case ABS_MT_TOOL_TYPE:
        slot.toolType = event.value;
        break;
    default:
        break;
    }
    return std::nullopt;
}

ContactFrame MultitouchParser::resync(int currentSlot, const std::vector<Slot>& states) {
    needsResync_ = false;
    current_ = currentSlot;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i] = i < states.size() ? states[i] : Slot{};
    return frame(dropTime_);
}

} // namespace mufflin::platform
