#include "platform/tray/XEmbedTrayIcon.hpp"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWheelEvent>

namespace mufflin::platform {

bool XEmbedTrayIcon::isAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

XEmbedTrayIcon::XEmbedTrayIcon(QObject* parent) : TrayIcon(parent), icon_(new QSystemTrayIcon(this)) {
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
            emit activated(std::nullopt);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

XEmbedTrayIcon::~XEmbedTrayIcon() = default;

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

bool XEmbedTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == icon_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.y() != 0) emit scrolled(delta.y(), Qt::Vertical);
        if (delta.x() != 0) emit scrolled(delta.x(), Qt::Horizontal);
        return true;
    }
    return TrayIcon::eventFilter(watched, event);
}

} // namespace mufflin::platform
