#include "app/PanelWindow.hpp"

#include "app/ShellViews.hpp"
#include "platform/Log.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/LayerSurface.hpp"
#include "platform/windowing/SwayIpc.hpp"
#include "platform/windowing/WindowActivation.hpp"
#include "toolkit/Theme.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <utility>

namespace mufflin {

using platform::DesignRect;

namespace {

const platform::Logger& statusPanelLog() {
    static const platform::Logger logger(QStringLiteral("StatusItem"));
    return logger;
}

DesignRect between(const DesignRect& from, const DesignRect& to, double t) {
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)};
}

} // namespace

PanelWindow::PanelWindow(QQmlEngine& engine) {
    setTitle(QStringLiteral("Mufflin"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setFlag(Qt::WindowStaysOnTopHint, hints().staysOnTop);
    // Clear margins need a window with an alpha channel.
    setColor(Qt::transparent);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    resizeCurve_ = (new MotionTable(this))->byName(QStringLiteral("panelResize"));

    QQmlComponent component(&engine, QUrl(QLatin1String(shellviews::panelFrameUrl)));
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("style"), QVariant::fromValue(&frameStyle_)}});
    frameItem_ = qobject_cast<QQuickItem*>(created);
    if (!frameItem_) {
        delete created;
        statusPanelLog().error(
            QStringLiteral("The panel's frame did not load: %1").arg(component.errorString()));
        return;
    }
    QQmlEngine::setObjectOwnership(frameItem_, QQmlEngine::CppOwnership);
    frameItem_->setParent(this);
    frameItem_->setParentItem(contentItem());
    frameItem_->setSize(size());
    connect(&frameStyle_, &PanelFrameStyle::unclaimedPress, this, &PanelWindow::handleUnclaimedPress);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (!isActive()) resignKey();
    });
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (!pendingActivation_.isEmpty() && isVisible())
            platform::activate(*this, std::exchange(pendingActivation_, QString()));
    });
}

PanelWindow::~PanelWindow() {
    // The frame reads the style to the end: it goes first.
    delete frameItem_;
}

void PanelWindow::setStyle(PanelBackground style) {
    style_ = style;
    frameStyle_.setBackground(style);
}

void PanelWindow::setLevel(platform::WindowLevel level) {
    behaviour_.level = level;
    const bool onTop = hints().staysOnTop;
    if (flags().testFlag(Qt::WindowStaysOnTopHint) != onTop) setFlag(Qt::WindowStaysOnTopHint, onTop);
}

QQuickItem* PanelWindow::contentHolder() const {
    return frameItem_ ? frameItem_->property("contentHolder").value<QQuickItem*>() : nullptr;
}

void PanelWindow::makeKeyAndOrderFront(const QString& activationToken) {
    if (!isVisible()) {
        // The hints go on the native window before it is mapped; the window manager reads
        // them then.
        create();
        platform::applyHints(*this, hints());
        platform::prepareActivation(*this, activationToken);
        compositing_ = platform::isCompositing();
        updateShape();
        show();
        placeOnSway(logicalFrame());
        if (platform::activationWaitsForFirstFrame(activationToken)) {
            pendingActivation_ = activationToken;
            return;
        }
    }
    raise();
    platform::activate(*this, activationToken);
}

void PanelWindow::close() {
    if (!isVisible()) return;
    closeAndTell();
}

void PanelWindow::orderOut() {
    animation_.cancel();
    swayPlacement_.cancel();
    pendingActivation_.clear();
    hide();
}

void PanelWindow::dismiss() {
    if (keepsOpen_ || !isVisible()) return;
    closeAndTell();
}

void PanelWindow::cancelOperation() {
    if (!isVisible()) return;
    closeAndTell();
}

void PanelWindow::resignKey() {
    if (keepsOpen_ || !isVisible()) return;
    // A menu or another window the panel opened for itself takes the keyboard for a while;
    // the panel stays.
    if (QWindow* focus = QGuiApplication::focusWindow();
        focus && focus != this && (focus->transientParent() == this || focus->type() == Qt::Popup))
        return;
    closeAndTell();
}

void PanelWindow::closeAndTell() {
    orderOut();
    emit didClose();
}

QRect PanelWindow::logicalFrame() const {
    // A Wayland client is never told where its window is: Qt reads a shown window as lying at
    // 0,0. There the panel is where it last put itself (under sway, through sway's commands).
    if (platform::isWayland() && given_) return QRect(given_->topLeft(), geometry().size());
    return geometry();
}

DesignRect PanelWindow::frame() const {
    return platform::DesktopMap::current().toDesign(QRectF(logicalFrame()));
}

DesignRect PanelWindow::targetFrame() const {
    return isAnimating() ? animationTarget_ : frame();
}

bool PanelWindow::isHeadingTo(const DesignRect& frame) const {
    const platform::DesktopMap desktop = platform::DesktopMap::current();
    const QRect wanted = desktop.toLogical(frame).toRect();
    return wanted == (isAnimating() ? desktop.toLogical(animationTarget_).toRect() : logicalFrame());
}

void PanelWindow::setFrame(const DesignRect& frame) {
    animation_.cancel();
    applyFrame(frame);
}

void PanelWindow::applyFrame(const DesignRect& frame) {
    const QRect logical = platform::DesktopMap::current().toLogical(frame).toRect();
    given_ = logical;
    // A Wayland window of one size only is one that tiling compositors (sway) float.
    if (platform::isWayland()) {
        if (logical.width() > maximumWidth() || logical.height() > maximumHeight()) {
            setMaximumSize(logical.size());
            setMinimumSize(logical.size());
        } else {
            setMinimumSize(logical.size());
            setMaximumSize(logical.size());
        }
    }
    // sway puts a shown X11 window that asks for a frame back in the middle of the screen: it
    // is moved by sway itself.
    const bool bySway = platform::SwayIpc::session() && isVisible();
    if (logical != geometry() && !(bySway && platform::isX11())) setGeometry(logical);
    if (bySway) placeOnSway(logical);
}

void PanelWindow::placeOnSway(const QRect& frame) {
    platform::SwayIpc* sway = platform::SwayIpc::session();
    if (!sway || !isVisible()) return;
    if (sway->place(platform::SwayIpc::criteriaFor(*this), frame)) {
        swayPlacement_.cancel();
        return;
    }
    swayPlacement_ = placeOnSwayLater(this, frame);
}

Task PanelWindow::placeOnSwayLater(QPointer<PanelWindow> panel, QRect frame) {
    // sway knows the window a moment after Qt shows it, once its first frame is up. A sway that
    // does not answer (stalled) is waited for while the panel shows: it maps the window in the
    // middle once it runs again.
    platform::SwayIpc* sway = platform::SwayIpc::session();
    for (int refusals = 0; refusals < 60;) {
        const bool slept = co_await sleepFor(1.0 / 60);
        if (!slept || !panel || !panel->isVisible()) co_return;
        if (sway->place(platform::SwayIpc::criteriaFor(*panel), frame)) break;
        if (sway->isAnswering()) ++refusals;
    }
    if (panel) panel->swayPlacement_.detach();
}

void PanelWindow::animateFrame(const DesignRect& target) {
    animationTarget_ = target;
    animation_ = animate(this, frame(), target);
}

Task PanelWindow::animate(QPointer<PanelWindow> panel, DesignRect from, DesignRect to) {
    const Seconds start = Scheduler::shared().now();
    for (;;) {
        // About one step per frame of a 60 Hz screen.
        const bool slept = co_await sleepFor(1.0 / 60);
        if (!slept || !panel) co_return;
        const double progress = std::min(1.0, (Scheduler::shared().now() - start) / resizeDuration);
        if (progress >= 1) {
            panel->animation_.detach();
            panel->applyFrame(to);
            co_return;
        }
        panel->applyFrame(between(from, to, panel->resizeCurve_->valueAt(progress)));
    }
}

QRectF PanelWindow::panelRect(QSizeF windowSize) {
    return QRectF(margins.left, margins.top, std::max(0.0, windowSize.width() - margins.left - margins.right),
                  std::max(0.0, windowSize.height() - margins.top - margins.bottom));
}

bool PanelWindow::isInMargin(QPointF position, QSizeF windowSize) {
    const QRectF window(QPointF(0, 0), windowSize);
    return window.contains(position) && !panelRect(windowSize).contains(position);
}

void PanelWindow::handleUnclaimedPress(QPointF position) {
    if (isInMargin(position, size())) dismiss();
}

bool PanelWindow::event(QEvent* event) {
    // A close asked for from outside (the window manager's) closes the panel the panel's
    // way: ordered out, never destroyed.
    if (event->type() == QEvent::Close) {
        event->ignore();
        close();
        return true;
    }
    return QQuickWindow::event(event);
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    // The panel's views see the key first; an Esc none of them took closes the panel.
    event->ignore();
    QQuickWindow::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape && !event->isAccepted()) {
        event->accept();
        cancelOperation();
    }
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    if (frameItem_) frameItem_->setSize(size());
    updateShape();
}

void PanelWindow::updateShape() {
    // Without a compositing manager the clear margins would show black: cut the window to
    // the panel's rounded shape instead.
    if (!platform::isX11() || compositing_) {
        if (!mask().isEmpty()) setMask(QRegion());
        frameStyle_.setShadowed(true);
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(panelRect(size()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    // The shadow would fall where the window is cut away: it is not even drawn.
    frameStyle_.setShadowed(false);
}

} // namespace mufflin
