/*
 * Looks the installed performer up anew at each request and holds no pointer between requests.
 */
#include "platform/touch/HapticPerformer.hpp"

namespace mufflin::platform {

HapticPerformer::~HapticPerformer() = default;

void HapticPerformer::performNow(Pattern pattern) {
    if (HapticPerformer* performer = installed()) performer->perform(pattern);
}

} // namespace mufflin::platform
