#pragma once
// Bubble: the pointer bubble's outline, a rounded body with an arrow on top whose tip points
// at the tray icon, filled and stroked; path() is the outline itself, which also cuts the
// bubble's window to its shape where no compositing manager runs. Main thread (the item);
// path() is pure.

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class Bubble : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // The arrow tip's x in the item; negative draws no arrow.
    Q_PROPERTY(double arrowX MEMBER arrowX_ WRITE setArrowX NOTIFY changed)
    Q_PROPERTY(double arrowHeight MEMBER arrowHeight_ NOTIFY changed)
    Q_PROPERTY(QColor fill MEMBER fill_ NOTIFY changed)
    Q_PROPERTY(QColor stroke MEMBER stroke_ NOTIFY changed)

public:
    static constexpr double cornerRadius = 12;
    // The arrow keeps this far from either side, so it never meets a rounded corner.
    static constexpr double arrowInset = 22;

    explicit Bubble(QQuickItem* parent = nullptr);

    // The body (below the arrow's room) with the arrow on it when arrowX (from the rect's left)
    // is given, tip at the clamped arrowX on the rect's top; the arrow's base reaches half a point into the
    // body.
    static QPainterPath path(const QRectF& rect, std::optional<double> arrowX, double arrowHeight);

    void setArrowX(double x);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    double arrowX_ = -1;
    double arrowHeight_ = 9;
    QColor fill_;
    QColor stroke_;
};

} // namespace mufflin
