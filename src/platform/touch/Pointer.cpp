/*
 * Defines the out-of-line destructor that deleting through the base class needs.
 */
#include "platform/touch/Pointer.hpp"

namespace mufflin::platform {

Pointer::~Pointer() = default;

} // namespace mufflin::platform
