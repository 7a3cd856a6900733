/*
 * Creates the shared centre on the first request for it.
 */
#include "platform/NotificationCenter.hpp"

namespace mufflin::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Destroyed at normal exit, which drops any connections still open.
    static NotificationCenter center;
    return center;
}

} // namespace mufflin::platform
