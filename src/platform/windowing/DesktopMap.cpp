/*
 * Takes a snapshot of Qt's screens and converts between their coordinates and the design ones. The
 * constructor derives flip_ from the lowest screen edge, and the toDesign() and toLogical()
 * overloads all subtract from it, so results from maps of different screen layouts must not be
 * mixed. An index from indexOf() or primary() fits both qtScreens() and screens() of the same map.
 */
#include "platform/windowing/DesktopMap.hpp"

#include "platform/windowing/SwayIpc.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace mufflin::platform {

// An index out of range becomes none here, which lets nativeToLogical() use primary_ without a
// range check. The test reads screens_, already filled because it is declared first; the parameter
// has been moved from by then.
DesktopMap::DesktopMap(std::vector<Screen> screens, std::optional<std::size_t> primary)
    : screens_(std::move(screens)), primary_(primary && *primary < screens_.size() ? primary : std::nullopt) {
    for (const Screen& s : screens_)
        flip_ = std::max(flip_, s.geometry.y() + s.geometry.height());
}

DesktopMap DesktopMap::current() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    std::vector<Screen> screens;
    std::optional<std::size_t> primary;
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    // Under sway Qt's screens leave the bars in: sway tells what they keep free.
    SwayIpc* sway = SwayIpc::session();
    const std::vector<QRect> swayAreas = sway ? sway->workAreas() : std::vector<QRect>();
    for (QScreen* screen : QGuiApplication::screens()) {
        // The size before the push is the index this screen is about to get.
        if (screen == primaryScreen) primary = screens.size();
        QRect available = screen->availableGeometry();
        // An area belongs to the screen that holds its centre; a screen without one keeps Qt's
        // available area.
        for (const QRect& area : swayAreas)
            if (screen->geometry().contains(area.center())) available = area.intersected(screen->geometry());
        screens.push_back({QRectF(screen->geometry()), QRectF(available), screen->devicePixelRatio()});
    }
    return DesktopMap(std::move(screens), primary);
}

std::optional<std::size_t> DesktopMap::indexOf(const QScreen* screen) const {
    if (!screen) return std::nullopt;
    // Matched by geometry, as the map keeps no screen pointers: a screen moved or resized since
    // the snapshot may not be found.
    const QRectF geometry(screen->geometry());
    for (std::size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i].geometry == geometry) return i;
    return std::nullopt;
}

std::vector<ScreenArea> DesktopMap::screens() const {
    std::vector<ScreenArea> areas;
    areas.reserve(screens_.size());
    for (const Screen& s : screens_)
        areas.push_back({toDesign(s.geometry), toDesign(s.available)});
    return areas;
}

DesignRect DesktopMap::toDesign(const QRectF& r) const {
    // The bottom edge becomes y: with flip_ at 1080, a bar at y 0 and 40 high lands at 1040.
    return {r.x(), flip_ - (r.y() + r.height()), r.width(), r.height()};
}

DesignPoint DesktopMap::toDesign(QPointF p) const {
    return {p.x(), flip_ - p.y()};
}

QRectF DesktopMap::toLogical(const DesignRect& r) const {
    return QRectF(r.x, flip_ - (r.y + r.height), r.width, r.height);
}

QPointF DesktopMap::toLogical(DesignPoint p) const {
    return QPointF(p.x, flip_ - p.y);
}

QPointF DesktopMap::nativeToLogical(QPointF native) const {
    // Qt keeps each screen's top-left corner in device pixels and scales what lies inside.
    for (const Screen& s : screens_) {
        const QPointF origin = s.geometry.topLeft();
        const QRectF nativeArea(origin, s.geometry.size() * s.devicePixelRatio);
        // With the origin at x 1920 and a ratio of 2, native 2920 becomes 1920 + 1000 / 2 = 2420.
        if (nativeArea.contains(native)) return origin + (native - origin) / s.devicePixelRatio;
    }
    const double ratio = primary_ ? screens_[*primary_].devicePixelRatio : 1.0;
    return native / ratio;
}

} // namespace mufflin::platform
