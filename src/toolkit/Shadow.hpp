#pragma once
// Shadow: a soft shadow of a rounded rectangle, drawn as an image made here (the software
// renderer the tests use draws no shader effects). The item reaches `extent` beyond the
// shape on every side, so a view anchors it to the shape with margins of −extent. The
// blurred image is made again only when the size or a parameter changes; a hidden shadow
// is not painted at all, so it keeps no image. Main thread.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class Shadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    // The blur radius in points.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(double extent READ extent NOTIFY changed)

public:
    explicit Shadow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double blur() const { return blur_; }
    void setBlur(double blur);
    double offsetX() const { return offsetX_; }
    void setOffsetX(double offset);
    double offsetY() const { return offsetY_; }
    void setOffsetY(double offset);
    // How far the shadow can reach beyond the shape.
    double extent() const;

    void paint(QPainter* painter) override;

    // The shadow of a w × h rounded rectangle in an image grown by `extent` on each side.
    static QImage render(QSizeF shape, double cornerRadius, double blur, QPointF offset, const QColor& color,
                         double extent, double scale = 1);

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void invalidate();

    QColor color_ = QColor(0, 0, 0, 64);
    double cornerRadius_ = 0;
    double blur_ = 4;
    double offsetX_ = 0;
    double offsetY_ = 0;
};

} // namespace mufflin
