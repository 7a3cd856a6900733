/*
 * Hosts one QML view in a frameless window that takes no focus, and shows, fades and hides it.
 * Under Wayland, mapping and placement go through layer_; elsewhere Qt alone does them. Both paths
 * share alpha_, which setAlpha() applies to the window on X11 and to the view otherwise. An owner
 * sets the frame, shape and opacity, calls orderFront() and then fadeTo(); a fade that ends at 0
 * unmaps the window again.
 */
#include "overlay/OverlayWindow.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/LayerSurface.hpp"
#include "platform/windowing/WindowHints.hpp"
#include "toolkit/Motion.hpp"

#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

namespace mufflin {

OverlayWindow::OverlayWindow(QQmlEngine& engine, const QUrl& view, const QVariantMap& viewProperties)
    : engine_(engine), viewUrl_(view), viewProperties_(viewProperties) {
    setTitle(QStringLiteral("Mufflin"));
    if (platform::isWayland()) {
        // No tool tip here: Qt's Wayland plugin takes tool tips for pop-ups of another window
        // and closes them with it.
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        layer_ = std::make_unique<platform::LayerSurface>(*this);
    } else {
        // A tool tip is override-redirect: no window manager decoration, focus or stacking.
        setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint);
    }
    setColor(Qt::transparent);
    // The surface format is fixed once the platform window exists, so the alpha channel must be
    // asked for here, before create().
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setAlpha(0);
}

QQuickItem* OverlayWindow::view() {
    if (viewTried_) return view_;
    // Set before loading, so a view that fails is tried and logged once; later calls return null
    // straight away.
    viewTried_ = true;
    QQmlComponent component(&engine_, viewUrl_);
    QObject* created = component.createWithInitialProperties(viewProperties_);
    view_ = qobject_cast<QQuickItem*>(created);
    if (!view_) {
        delete created;
        platform::Logger(QStringLiteral("StatusItem"))
            .error(QStringLiteral("An overlay's view did not load: %1").arg(component.errorString()));
        return nullptr;
    }
    // Keeps the QML engine's garbage collector off the view. The window deletes it as its QObject
    // parent, while contentItem() as parent item gets it drawn.
    QQmlEngine::setObjectOwnership(view_, QQmlEngine::CppOwnership);
    view_->setParent(this);
    view_->setParentItem(contentItem());
    view_->setSize(size());
    // A view made late takes on the current opacity. On X11 it stays at 1, as the window's own
    // opacity already applies to it.
    view_->setOpacity(platform::isX11() ? 1 : alpha_);
    if (onViewMade) onViewMade(*view_);
    return view_;
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::setClickThrough(bool through) {
    if (isClickThrough() != through) setFlag(Qt::WindowTransparentForInput, through);
    if (layer_) layer_->setClickThrough(through);
}

platform::DesignRect OverlayWindow::frame() const {
    return platform::DesktopMap::current().toDesign(QRectF(placed()));
}

QRect OverlayWindow::placed() const {
    // A Wayland client never learns where its window is: Qt keeps it at the origin.
    return layer_ ? layerFrame_ : geometry();
}

void OverlayWindow::setFrame(const platform::DesignRect& frame) {
    const QRect logical = platform::DesktopMap::current().toLogical(frame).toRect();
    if (logical == placed()) return;
    // Needed with a layer surface too: Qt's geometry carries the size that resizeEvent() hands to
    // the view, while layerFrame_ remembers the position.
    setGeometry(logical);
    if (layer_) {
        layerFrame_ = logical;
        layer_->setFrame(logical);
    }
}

void OverlayWindow::setShape(const QPainterPath& shape) {
    shape_ = shape;
    updateShape();
}

void OverlayWindow::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    // Elsewhere Qt can only warn, on every step of every fade.
    if (platform::isX11())
        setOpacity(alpha_);
    else if (view_)
        view_->setOpacity(alpha_);
}

void OverlayWindow::orderFront() {
    if (!isVisible()) {
        if (layer_ && !platform::LayerSurface::isAvailable()) return;
        // Qt ignores a mask set before the platform window exists, so create() comes first;
        // cutting the shape before show() covers the first frame as well.
        create();
        updateShape();
        show();
        if (layer_ && !layer_->map(layerFrame_)) {
            hide();
            return;
        }
    }
    raise();
}

void OverlayWindow::orderOut() {
    fade_.cancel();
    unmap();
}

void OverlayWindow::unmap() {
    // The role goes before Qt destroys the surface that carries it.
    if (layer_) layer_->unmap();
    hide();
}

void OverlayWindow::fadeTo(double target, const Motion& curve) {
    // Starts from the current opacity, so reversing a half-finished fade does not jump.
    fade_ = fade(this, alpha_, target, &curve);
}

Task OverlayWindow::fade(QPointer<OverlayWindow> window, double from, double to, const Motion* curve) {
    const Seconds start = Scheduler::shared().now();
    const Seconds duration = curve->duration() / 1000.0;
    for (;;) {
        // About one step per frame of a 60 Hz screen.
        const bool slept = co_await sleepFor(1.0 / 60);
        // The window may be gone after the wait, and the curve with its owner, so neither is
        // touched before this check.
        if (!slept || !window) co_return;
        const double progress =
            duration > 0 ? std::min(1.0, (Scheduler::shared().now() - start) / duration) : 1;
        // Progress comes from elapsed time, so late steps do not lengthen the fade. Going from 0.4
        // to 1, a curve value of 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
        window->setAlpha(from + (to - from) * curve->valueAt(progress));
        if (progress >= 1) {
            // fade_ still refers to this very task, so it is let go before the task finishes its
            // work on the window.
            window->fade_.detach();
            if (to == 0 && window->alpha_ == 0) window->unmap();
            co_return;
        }
    }
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    if (view_) view_->setSize(size());
}

void OverlayWindow::updateShape() {
    // Without a compositing manager the clear corners would show black.
    if (!platform::isX11() || shape_.isEmpty() || platform::isCompositing()) {
        if (!mask().isEmpty()) setMask(QRegion());
        return;
    }
    // A mask has whole-pixel edges, so the outline is rounded to integer points.
    setMask(QRegion(shape_.toFillPolygon().toPolygon()));
}

} // namespace mufflin
