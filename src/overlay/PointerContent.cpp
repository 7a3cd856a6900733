/*
 * Replaces the bubble's content as a whole and signals the view only when some field differs.
 */
#include "overlay/PointerContent.hpp"

namespace mufflin {

void PointerContent::set(const Fields& fields) {
    if (fields == fields_) return;
    fields_ = fields;
    emit changed();
}

} // namespace mufflin
