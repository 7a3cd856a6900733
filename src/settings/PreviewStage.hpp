#pragma once
// PreviewStage: the marshmallow stage cut to a rounded rectangle, for the small previews of
// the Appearance page (the renderer clips only to rectangles, so the corners are cut while
// painting). Main thread.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class PreviewStage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit PreviewStage(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double radius);

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();

private:
    double radius_ = 5;
};

} // namespace mufflin
