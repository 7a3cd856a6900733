#pragma once
// OverlayWindow: the window of the volume overlay and of the pointer bubble. A borderless
// tool-tip window (override-redirect on X11), so the window manager never gives it the
// keyboard and showing it never takes the focus from the panel; under native Wayland a
// layer surface (LayerSurface) does the same, and where the compositor offers no layer shell
// the window is never shown, as an ordinary one would take the keyboard. It hosts one view
// made in the shell's engine and fades on its logical opacity: on X11 the window's own (the
// screen shows the fade only where a compositing manager runs), elsewhere its content's, as
// only X11 gives a window an opacity of its own. It is ordered out only when a fade-out ends
// at opacity 0, so a show during the fade-out keeps it up. Without compositing it is cut to
// its rounded shape.
// Its view is made the first time it is asked for: most sessions never show the overlay or
// the bubble, and a view costs its memory from the moment it exists.
//
// Owned by VolumeOverlay or PointerBubble, which place it in design coordinates. Fades
// are tasks on the scheduler. Main thread.

#include "platform/Task.hpp"
#include "platform/windowing/DesignGeometry.hpp"

#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlEngine;

namespace mufflin {

namespace platform {
class LayerSurface;
}

class Motion;

class OverlayWindow final : public QQuickWindow {
    Q_OBJECT

public:
    // The view at `view` is built in `engine` (prepared for the shell's views) with these
    // initial properties when first asked for; the engine outlives the window.
    OverlayWindow(QQmlEngine& engine, const QUrl& view, const QVariantMap& viewProperties = {});
    ~OverlayWindow() override;

    // The view, made now if it was not; null when it does not load.
    QQuickItem* view();
    // Run once, when the view has been made; set by the owner.
    std::function<void(QQuickItem& view)> onViewMade;

    // Presses go through to whatever lies under the window.
    bool isClickThrough() const { return flags().testFlag(Qt::WindowTransparentForInput); }
    void setClickThrough(bool through);

    platform::DesignRect frame() const;
    void setFrame(const platform::DesignRect& frame);
    // The outline the window is cut to without compositing, in window coordinates.
    void setShape(const QPainterPath& shape);

    // The logical opacity, 0 ... 1.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Maps the window (if it is not) in front of others, without activating it; nothing
    // where it cannot be shown without the keyboard.
    void orderFront();
    void orderOut();
    bool isShown() const { return isVisible(); }
    bool isFading() const { return fade_.isRunning(); }
    // Fades to `target` on the curve; at the end of a fade to 0 the window is ordered out
    // when its opacity is then exactly 0.
    void fadeTo(double target, const Motion& curve);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();
    void unmap();
    QRect placed() const;
    static Task fade(QPointer<OverlayWindow> window, double from, double to, const Motion* curve);

    QQmlEngine& engine_;
    QUrl viewUrl_;
    QVariantMap viewProperties_;
    bool viewTried_ = false;
    QQuickItem* view_ = nullptr;
    double alpha_ = 0;
    QPainterPath shape_;
    std::unique_ptr<platform::LayerSurface> layer_; // under native Wayland
    QRect layerFrame_;
    Task fade_;
};

} // namespace mufflin
