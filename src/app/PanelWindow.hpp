#pragma once
// PanelWindow: the panel window that drops down under the tray icon. A frameless tool window
// that takes the keyboard when shown and stays above other windows; it is never destroyed,
// only ordered out, and shown again by its owner (TrayController).
//
// It closes itself when it stops being the active window (unless it is kept open), when the
// user presses Esc (even when kept open) and on a press in its margin (unless kept open);
// its owner closes it with close(). Every close of a visible panel ends with didClose, once;
// closing a hidden panel does nothing at all.
//
// The window is the panel rectangle grown by transparent margins (top 4, left 24, bottom
// 32, right 24 points) that hold the panel's soft shadow, an image. Without a compositing
// manager a translucent window would show black where it should be clear, so there the
// window is cut to the panel's rounded shape instead (and shows no shadow).
//
// Its level, "all spaces" and transient flags are kept as state and become EWMH hints
// (WindowHints). Under Wayland its smallest and largest sizes are its size, so tiling
// compositors float it; under sway, which moves floating windows to the middle, sway's own
// commands put it where it is placed (SwayIpc). Wayland tells no client where its window is, so
// there the window's frame is the one it was last given. Frames are in design coordinates; a frame
// change can be animated (the panel growing under a fixed top), as a task on the scheduler.
// Main thread.

#include "app/PanelFrameStyle.hpp"
#include "model/Preferences.hpp"
#include "platform/Task.hpp"
#include "platform/windowing/DesignGeometry.hpp"
#include "platform/windowing/WindowHints.hpp"

#include <QPointer>
#include <QQuickWindow>

#include <optional>

class QQmlEngine;

namespace mufflin {

class Motion;

class PanelWindow final : public QQuickWindow {
    Q_OBJECT

public:
    static constexpr platform::EdgeInsets margins{4, 24, 32, 24};
    static constexpr double cornerRadius = 14;
    // A frame change that is animated takes this long, on the panel-resize curve.
    static constexpr Seconds resizeDuration = 0.28;

    // Builds the window and its frame view in `engine` (prepared for the shell's views).
    explicit PanelWindow(QQmlEngine& engine);
    ~PanelWindow() override;

    bool keepsOpen() const { return keepsOpen_; }
    void setKeepsOpen(bool keeps) { keepsOpen_ = keeps; }
    // The background of the content built last; none until the first is applied.
    std::optional<PanelBackground> style() const { return style_; }
    void setStyle(PanelBackground style);

    platform::WindowLevel level() const { return behaviour_.level; }
    void setLevel(platform::WindowLevel level);
    const platform::WindowBehaviour& behaviour() const { return behaviour_; }
    platform::EwmhHints hints() const { return platform::ewmhHints(behaviour_); }
    // Whether the window is cut to the panel's shape (no compositing manager).
    bool isShapedToPanel() const { return !mask().isEmpty(); }

    bool isShown() const { return isVisible(); }
    // Shows the panel in front and gives it the keyboard, with the activation token of the
    // click that asked for it where there is one (WindowActivation).
    void makeKeyAndOrderFront(const QString& activationToken = {});
    // Closes a visible panel and emits didClose; nothing on a hidden one.
    void close();
    // Hides the panel without didClose (the owner does what follows a close itself).
    void orderOut();
    // A press in the margin: closes unless kept open.
    void dismiss();
    // Esc: closes even when kept open.
    void cancelOperation();
    // The panel stopped being the active window: closes unless kept open.
    void resignKey();

    // The window's frame, in design coordinates; setFrame moves it at once (stopping
    // an animation), animateFrame over resizeDuration. targetFrame is where it is going.
    platform::DesignRect frame() const;
    platform::DesignRect targetFrame() const;
    // Whether the window is at (or animating to) that frame, to the pixel.
    bool isHeadingTo(const platform::DesignRect& frame) const;
    void setFrame(const platform::DesignRect& frame);
    void animateFrame(const platform::DesignRect& frame);
    bool isAnimating() const { return animation_.isRunning(); }

    // The frame view's item that holds the root view.
    QQuickItem* contentHolder() const;
    QQuickItem* frameItem() const { return frameItem_; }
    // What the frame view shows: the background and whether the shadow is drawn.
    const PanelFrameStyle& frameStyle() const { return frameStyle_; }
    // The frame view's decision for a press no view took: in a margin, the panel is
    // dismissed. Coordinates are the window's.
    void handleUnclaimedPress(QPointF position);

    // The panel rectangle inside a window of this size; empty when the window is smaller
    // than its margins.
    static QRectF panelRect(QSizeF windowSize);
    static bool isInMargin(QPointF position, QSizeF windowSize);

signals:
    // After every close the panel performs.
    void didClose();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeAndTell();
    void applyFrame(const platform::DesignRect& frame);
    // Where the window is, in logical pixels.
    QRect logicalFrame() const;
    void updateShape();
    static Task animate(QPointer<PanelWindow> panel, platform::DesignRect from, platform::DesignRect to);
    // Under sway: floats the shown window at that frame, again until sway knows the window.
    void placeOnSway(const QRect& frame);
    static Task placeOnSwayLater(QPointer<PanelWindow> panel, QRect frame);

    bool keepsOpen_ = false;
    std::optional<PanelBackground> style_;
    PanelFrameStyle frameStyle_;
    platform::WindowBehaviour behaviour_{platform::WindowLevel::popUpMenu, true, true, true};
    QQuickItem* frameItem_ = nullptr;
    Motion* resizeCurve_ = nullptr;
    bool compositing_ = false;
    platform::DesignRect animationTarget_;
    std::optional<QRect> given_; // the frame last applied, in logical pixels
    QString pendingActivation_;  // a token used once the first frame shows
    Task animation_;
    Task swayPlacement_;
};

} // namespace mufflin
