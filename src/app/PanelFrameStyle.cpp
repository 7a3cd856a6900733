/*
 * Holds the frame's background and shadow state; each setter ignores an unchanged value, so
 * changed fires only when something differs.
 */
#include "app/PanelFrameStyle.hpp"

namespace mufflin {

void PanelFrameStyle::setBackground(PanelBackground background) {
    if (background == background_) return;
    background_ = background;
    emit changed();
}

void PanelFrameStyle::setBackgroundName(const QString& raw) {
    // Goes through setBackground to share its equality check.
    setBackground(panelbackground::fromRaw(raw).value_or(PanelBackground::frosted));
}

void PanelFrameStyle::setShadowed(bool shadowed) {
    if (shadowed == shadowed_) return;
    shadowed_ = shadowed;
    emit changed();
}

} // namespace mufflin
