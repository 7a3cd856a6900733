/*
 * Gives the registrar interface its empty defaults and an in-memory implementation that hands out
 * refs, refuses chosen combinations and replays presses without touching the system.
 */
#include "platform/hotkeys/HotKeyRegistrar.hpp"

#include <algorithm>
#include <vector>

namespace mufflin::platform {

HotKeyRegistrar::~HotKeyRegistrar() = default;

void HotKeyRegistrar::commit() {}

HotKeyRegistrar::Registration FakeHotKeyRegistrar::registerHotKey(const Request& request) {
    ++registerCalls;
    const quint32 keyCode = request.keyCode, modifiers = request.modifiers;
    // Comes first, so it overrides both inUse checks; a refusal returns ref 0, holds nothing and
    // skips onChange, though the call is counted.
    if (failAllWith) return {*failAllWith, 0};
    if (takenElsewhere.count({keyCode, modifiers})) return {inUse, 0};
    const bool ours = std::any_of(held_.begin(), held_.end(), [&](const auto& entry) {
        return entry.second.keyCode == keyCode && entry.second.modifiers == modifiers;
    });
    if (ours) return {inUse, 0};
    const Ref ref = nextRef_++;
    held_.emplace(ref, Held{keyCode, modifiers, request.number});
    if (onChange) onChange();
    return {noError, ref};
}

void FakeHotKeyRegistrar::unregisterHotKey(Ref ref) {
    ++unregisterCalls;
    // An unknown ref erases nothing, yet still counts and calls onChange.
    held_.erase(ref);
    if (onChange) onChange();
}

std::vector<FakeHotKeyRegistrar::Held> FakeHotKeyRegistrar::registered() const {
    std::vector<Held> result;
    for (const auto& [ref, held] : held_)
        result.push_back(held);
    return result;
}

void FakeHotKeyRegistrar::press(quint32 keyCode, quint32 modifiers) {
    for (const auto& [ref, held] : held_) {
        if (held.keyCode != keyCode || held.modifiers != modifiers) continue;
        if (onPress) onPress(held.number);
        // Leaves at once, because the callback may have unregistered this entry and invalidated
        // the loop's iterator.
        return;
    }
}

} // namespace mufflin::platform
