#pragma once
// HapticPerformer: short haptic ticks on the pointing device. This machine has no haptic
// actuator to drive, so nothing is installed in the program and every request is dropped;
// tests install CountingHaptics to see which ticks were asked for. Main thread only.

#include "platform/Installed.hpp"

#include <vector>

namespace mufflin::platform {

class HapticPerformer : public Installed<HapticPerformer> {
public:
    // The tick of a value landing on a mark, the only pattern the program plays.
    enum class Pattern { alignment };

    virtual ~HapticPerformer();
    virtual void perform(Pattern pattern) = 0;

    // Plays the pattern on the installed performer, if any.
    static void performNow(Pattern pattern);
};

class CountingHaptics final : public HapticPerformer {
public:
    void perform(Pattern pattern) override { performed.push_back(pattern); }

    std::vector<Pattern> performed;
};

using ScopedHapticPerformer = ScopedInstall<HapticPerformer>;

} // namespace mufflin::platform
