#pragma once
// PanelBackdrop: the rounded surface the panel's views sit on, for the panel background in
// force. This system has no glass, so the panel takes the branch for systems without it:
// frosted, solid, tinted and clear all give the same panel surface (the window
// background of the look, with a hairline edge), and marshmallow keeps its own base, the
// marshmallow stage, cut to the panel's rounded shape. Painted in C++, so it needs no
// shader and draws the same in the tests' software renderer. Main thread.
//
// A painted item keeps images of its whole size, so the frame paints it only for the
// stage: the plain surface is a rounded rectangle in the fill and edge it gives.

#include "model/Preferences.hpp"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class PanelBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // The raw value of the panel background in force; anything else reads as frosted.
    Q_PROPERTY(QString background READ background WRITE setBackground NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    // Whether the background is the marshmallow stage, which only painting can draw.
    Q_PROPERTY(bool paintsStage READ paintsStage NOTIFY changed)
    // The panel surface's fill and hairline edge, for a rectangle to draw.
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor edge READ edge NOTIFY changed)

public:
    // What a background draws as here.
    enum class Kind { popoverSurface, marshmallowStage };
    // Whether the system offers glass. Never on this desktop, so every background takes
    // the path drawn without glass.
    static constexpr bool hasGlass = false;
    static Kind kindFor(PanelBackground background);
    // The panel surface's fill and hairline for a look.
    static QColor surfaceFill(bool dark);
    static QColor hairline(Kind kind, bool dark);

    explicit PanelBackdrop(QQuickItem* parent = nullptr);

    QString background() const { return panelbackground::rawValue(background_); }
    void setBackground(const QString& raw);
    PanelBackground backgroundValue() const { return background_; }
    bool isDark() const { return dark_; }
    void setDark(bool dark);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool paintsStage() const { return kindFor(background_) == Kind::marshmallowStage; }
    QColor fill() const { return surfaceFill(dark_); }
    QColor edge() const { return hairline(kindFor(background_), dark_); }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    PanelBackground background_ = PanelBackground::frosted;
    bool dark_ = false;
    double cornerRadius_ = 14;
    QImage stage_; // the marshmallow stage at the last size painted
};

} // namespace mufflin
