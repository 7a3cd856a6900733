#include "features/QuietBreakGuard.hpp"

namespace mufflin {

QuietBreakGuard::QuietBreakGuard(AudioProcessMonitor& processes, OutputDeviceMonitor& devices,
                                 QObject* parent)
    : QObject(parent), processes_(processes), devices_(devices) {}

QuietBreakGuard::~QuietBreakGuard() = default;

void QuietBreakGuard::schedule() {}

void QuietBreakGuard::reloadSettings() {}

} // namespace mufflin
