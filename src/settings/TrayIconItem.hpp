#pragma once
// TrayIconItem: a tray icon style ("wave", "faders", "speaker") drawn in one colour,
// for the Appearance page's choices. A painted item rather than an image URL: the image
// cache keeps what it loads past the engine's end. Main thread.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class TrayIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit TrayIconItem(QQuickItem* parent = nullptr);

    QString icon() const { return icon_; }
    void setIcon(const QString& icon);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString icon_ = QStringLiteral("wave");
    QColor color_ = Qt::black;
};

} // namespace mufflin
