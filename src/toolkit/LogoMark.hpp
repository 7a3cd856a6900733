#pragma once
// LogoMark: the program's logo (resources/images/LogoMark.svg) drawn by a painted item, sharp
// at the window's pixel density and kept to its aspect ratio. It is drawn here rather than
// through an image URL because the image cache keeps what it loads past the engine's end.
// Main thread.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class LogoMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LogoMark(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;
};

} // namespace mufflin
