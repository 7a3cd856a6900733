/*
 * Picks the screen an icon belongs to and works out where a window hung from it goes.
 * panelContent() settles the horizontal place itself and takes the vertical one from
 * hungWindowMinY(), which asks opensUpward() for the direction. A zero icon is replaced by
 * trayCorner() before any of that arithmetic.
 */
#include "platform/windowing/DesignGeometry.hpp"

#include <algorithm>

namespace mufflin::platform::placement {

std::optional<std::size_t> screenFor(const DesignRect& icon, const std::vector<ScreenArea>& screens,
                                     std::optional<std::size_t> iconWindowScreen,
                                     std::optional<std::size_t> mainScreen) {
    const auto valid = [&](std::optional<std::size_t> index) { return index && *index < screens.size(); };
    if (!icon.isZero()) {
        // Frames include their edges, so a midpoint on the border two screens share goes to the
        // earlier one.
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (screens[i].frame.contains(icon.mid())) return i;
        if (valid(iconWindowScreen)) return iconWindowScreen;
    }
    if (valid(mainScreen)) return mainScreen;
    if (!screens.empty()) return 0;
    return std::nullopt;
}

DesignRect trayCorner(const DesignRect& visible) {
    return {visible.maxX(), visible.maxY(), 0, 0};
}

bool opensUpward(const DesignRect& icon, const DesignRect& screenFrame) {
    return !icon.isZero() && icon.midY() < screenFrame.midY();
}

double hungWindowMinY(const DesignRect& icon, const DesignRect& screenFrame, const DesignRect& visible,
                      double h, double gap) {
    const DesignRect anchor = icon.isZero() ? trayCorner(visible) : icon;
    // With a screen from 0 to 1080, a visible area from 40 up and an icon from 0 to 40, a window
    // 300 high with gap 6 gets its top at 346 and its bottom at 46.
    double top = opensUpward(anchor, screenFrame) ? std::max(visible.minY(), anchor.maxY()) + gap + h
                                                  : std::min(visible.maxY(), anchor.minY()) - gap;
    // Applied in this order, the lower bound wins on a visible area too short for the margin.
    top = std::min(top, visible.maxY());
    top = std::max(top, visible.minY() + screenMargin);
    return top - h;
}

DesignRect panelContent(const DesignRect& icon, const DesignRect& screenFrame, const DesignRect& visible,
                        QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const DesignRect anchor = icon.isZero() ? trayCorner(visible) : icon;
    // The left margin is applied last, so it wins when the panel is too wide for both. In a
    // visible area from 0 to 1920, a panel 300 wide under an icon at 1800 moves left to 1608.
    const double x =
        std::max(visible.minX() + screenMargin, std::min(anchor.minX(), visible.maxX() - screenMargin - w));
    return {x, hungWindowMinY(anchor, screenFrame, visible, h, panelGap), w, h};
}

DesignRect grown(const DesignRect& r, const EdgeInsets& insets) {
    return {r.x - insets.left, r.y - insets.bottom, r.width + insets.left + insets.right,
            r.height + insets.top + insets.bottom};
}

DesignRect inset(const DesignRect& r, const EdgeInsets& insets) {
    // The size stops at zero but the corner still moves, so grown() does not restore a rectangle
    // smaller than its insets.
    return {r.x + insets.left, r.y + insets.bottom, std::max(0.0, r.width - insets.left - insets.right),
            std::max(0.0, r.height - insets.top - insets.bottom)};
}

} // namespace mufflin::platform::placement
