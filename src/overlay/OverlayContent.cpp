/*
 * Replaces the overlay's content as a whole and signals the view only when some field differs.
 */
#include "overlay/OverlayContent.hpp"

namespace mufflin {

void OverlayContent::set(const Fields& fields) {
    if (fields == fields_) return;
    fields_ = fields;
    emit changed();
}

} // namespace mufflin
