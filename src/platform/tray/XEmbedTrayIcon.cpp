#include "platform/tray/XEmbedTrayIcon.hpp"

#include "platform/Scheduler.hpp"
#include "platform/tray/X11Backdrop.hpp"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>

namespace mufflin::platform {

namespace {

// The widget Qt shows a tray icon with; the program has one tray icon.
QWidget* trayIconWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys")) return widget;
    return nullptr;
}

bool differ(const QColor& a, const QColor& b) {
    constexpr int near = 24;
    return std::abs(a.red() - b.red()) > near || std::abs(a.green() - b.green()) > near ||
           std::abs(a.blue() - b.blue()) > near;
}

} // namespace

bool XEmbedTrayIcon::isAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

XEmbedTrayIcon::XEmbedTrayIcon(QObject* parent)
    : TrayIcon(parent), icon_(new QSystemTrayIcon(this)), backdrop_(X11Backdrop::open()) {
    icon_->installEventFilter(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::MiddleClick:
            emit middleClicked();
            break;
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::DoubleClick:
            // The icon's frame is known, so no position is needed.
            emit activated(std::nullopt, QString());
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
    if (backdrop_) connect(backdrop_.get(), &X11Backdrop::changed, this, &XEmbedTrayIcon::backdropRead);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    // Qt's widget goes with the icon, after this object: it must not call back here.
    if (window_) {
        window_->removeEventFilter(this);
        window_->disconnect(this);
    }
}

bool XEmbedTrayIcon::isShown() const {
    return icon_->isVisible() && isAvailable();
}

void XEmbedTrayIcon::setIcon(const Icon& icon) {
    QIcon pictures;
    for (const QImage& image : icon.images)
        pictures.addPixmap(QPixmap::fromImage(image));
    icon_->setIcon(pictures);
    if (!icon_->isVisible()) {
        icon_->show();
        followWindowSoon();
        emit shownChanged();
    }
}

void XEmbedTrayIcon::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

std::optional<QRect> XEmbedTrayIcon::geometry() const {
    const QRect frame = icon_->geometry();
    if (!frame.isValid() || frame.isEmpty()) return std::nullopt;
    return frame;
}

TrayIcon::Backdrop XEmbedTrayIcon::backdrop() const {
    return backdrop_ ? backdrop_->backdrop() : Backdrop();
}

void XEmbedTrayIcon::followWindow() {
    if (!backdrop_) return;
    QWidget* window = trayIconWidget();
    if (window != window_) {
        if (window_) {
            window_->removeEventFilter(this);
            window_->disconnect(this);
        }
        window_ = window;
        if (window_) {
            window_->installEventFilter(this);
            connect(window_, &QObject::destroyed, this, &XEmbedTrayIcon::followWindowSoon);
        }
    }
    backdrop_->followIcon(window_ ? quint32(window_->internalWinId()) : 0);
}

void XEmbedTrayIcon::followWindowSoon() {
    Scheduler::shared().post([self = QPointer<XEmbedTrayIcon>(this)] {
        if (self) self->followWindow();
    });
}

void XEmbedTrayIcon::backdropRead() {
    const auto background = backdrop_->backdrop().background;
    const auto under = backdrop_->iconEdge();
    // Qt still paints the background it found when the icon docked: dock again, once for each
    // background of the tray, so that it takes the new one.
    if (background && under && differ(*background, *under) &&
        !(redockedFor_ && !differ(*redockedFor_, *background))) {
        redockedFor_ = background;
        icon_->hide();
        icon_->show();
        followWindowSoon();
    }
    emit backdropChanged();
}

bool XEmbedTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == icon_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.y() != 0) emit scrolled(delta.y(), Qt::Vertical);
        if (delta.x() != 0) emit scrolled(delta.x(), Qt::Horizontal);
        return true;
    }
    // Qt makes the window anew for each tray, and a new widget when a tray announces itself:
    // the one to follow is known once Qt is done.
    if (watched == window_ && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
        followWindowSoon();
    return TrayIcon::eventFilter(watched, event);
}

} // namespace mufflin::platform
