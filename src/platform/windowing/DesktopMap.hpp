#pragma once
// DesktopMap: the screens as the placement rules see them, and the one conversion between
// Qt's coordinates (logical pixels, origin at the top left, y down) and design
// coordinates (points, origin at the bottom left of the virtual desktop, y up). A logical pixel is a
// point; the flip is against the bottom edge of the virtual desktop, so every screen lies
// at y ≥ 0.
//
// Coordinates that come from outside Qt (X11's pointer, a tray host's click over D-Bus)
// are device pixels: nativeToLogical() divides them by the device-pixel ratio of the
// screen they fall on, keeping that screen's origin where Qt keeps it.
//
// The visible area of a screen is Qt's, or under sway the work area sway tells (SwayIpc),
// which leaves the bars out where Qt does not.
//
// A value: take one with current() when it is needed (screens come and go). Main thread
// for current(); the rest is pure.

#include "platform/windowing/DesignGeometry.hpp"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QScreen;

namespace mufflin::platform {

class DesktopMap {
public:
    struct Screen {
        QRectF geometry;  // logical
        QRectF available; // logical, without the desktop's panels
        double devicePixelRatio = 1;
    };

    DesktopMap() = default;
    // The primary screen first or not: `primary` says which one it is.
    DesktopMap(std::vector<Screen> screens, std::optional<std::size_t> primary);
    // The application's screens now (none without a GUI application).
    static DesktopMap current();

    const std::vector<Screen>& qtScreens() const { return screens_; }
    std::optional<std::size_t> primary() const { return primary_; }
    // The index of a Qt screen in this map.
    std::optional<std::size_t> indexOf(const QScreen* screen) const;

    // The screens in design coordinates, in the same order.
    std::vector<ScreenArea> screens() const;

    DesignRect toDesign(const QRectF& logical) const;
    DesignPoint toDesign(QPointF logical) const;
    QRectF toLogical(const DesignRect& design) const;
    QPointF toLogical(DesignPoint design) const;

    // A device-pixel position to logical pixels, on the screen whose device-pixel area holds
    // it (else the primary screen's ratio applies from the desktop's origin).
    QPointF nativeToLogical(QPointF native) const;

private:
    std::vector<Screen> screens_;
    std::optional<std::size_t> primary_;
    double flip_ = 0; // the virtual desktop's bottom edge, in logical y
};

} // namespace mufflin::platform
