#pragma once
// DesignGeometry: where the floating windows go (the panel now; the volume overlay and the
// pointer bubble place themselves with the same rules). Everything here is pure and works
// in design coordinates: points, origin at the bottom left of the desktop, y
// growing upward, so the placement rules read as they were drawn. DesktopMap converts to
// and from Qt's coordinates once, at the edge. Any thread.

#include <QSizeF>

#include <optional>
#include <vector>

namespace mufflin::platform {

struct DesignPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const DesignPoint&, const DesignPoint&) = default;
};

// A rectangle by its bottom-left corner and size.
struct DesignRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    DesignPoint mid() const { return {midX(), midY()}; }
    // The zero rectangle: what an icon frame is when no icon can be found.
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // Edges included, like the screens' own test.
    bool contains(DesignPoint p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    bool contains(const DesignRect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    friend bool operator==(const DesignRect&, const DesignRect&) = default;
};

// One screen: its whole frame and the visible part (without the desktop's panels).
struct ScreenArea {
    DesignRect frame;
    DesignRect visible;
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

namespace placement {

// Points kept free between a floating window and the edges of the visible area.
inline constexpr double screenMargin = 12;
// Points between the icon and the panel.
inline constexpr double panelGap = 6;

// The screen an icon belongs to: the first whose frame contains the icon's midpoint, else
// the screen of the icon's own window, else the main screen. With no icon frame at all
// (the zero rectangle) the main screen, whose tray corner stands in for the icon. None
// when there are no screens.
std::optional<std::size_t> screenFor(const DesignRect& icon, const std::vector<ScreenArea>& screens,
                                     std::optional<std::size_t> iconWindowScreen,
                                     std::optional<std::size_t> mainScreen);

// Where the icon is taken to be when there is none: a point at the top-right corner of the
// visible area, where trays usually sit.
DesignRect trayCorner(const DesignRect& visible);

// Whether a window hung from this icon opens upward: the icon sits in the lower half of its
// screen (a tray at the bottom of the screen), so the window opens above it.
bool opensUpward(const DesignRect& icon, const DesignRect& screenFrame);

// The bottom edge of a window of height h hung from the icon, `gap` points away from it:
// its top under the icon's bottom (or under the top of the visible area when the icon lies
// above it), or for a tray at the bottom its bottom above the icon's top (or above the
// bottom of the visible area). Either way the window's top is kept inside the visible area
// and at least 12 points above its bottom, so no window ever lands off screen.
double hungWindowMinY(const DesignRect& icon, const DesignRect& screenFrame, const DesignRect& visible,
                      double h, double gap);

// The panel's content rectangle for its fitting size: its left edge lines up with the
// icon's left edge, moved left as far as needed to keep 12 points free at the right of the
// visible area but never closer than 12 points to its left edge; vertically it hangs 6
// points from the icon. A zero icon frame places it at the tray corner.
DesignRect panelContent(const DesignRect& icon, const DesignRect& screenFrame, const DesignRect& visible,
                        QSizeF size);

// The rectangle grown by the insets, and back.
DesignRect grown(const DesignRect& r, const EdgeInsets& insets);
DesignRect inset(const DesignRect& r, const EdgeInsets& insets);

} // namespace placement
} // namespace mufflin::platform
