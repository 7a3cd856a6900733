#pragma once
// The looks of the small shared views, as presenters a QML view binds to: it sets the
// inputs (the Look it draws in and its own state) and draws the outputs. Each fires
// changed() whenever an output may have changed. Main thread.
//   - RoundIconStyle: a round button's symbol and circle colours for its tint (off, on,
//     muted or a feature colour) and hover.
//   - PlatterStyle: the platter behind cards and strips, in the standard look (a faint
//     primary wash with a hairline) or the marshmallow one (white, shadowed, with an inner
//     highlight).

#include "toolkit/Look.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class RoundIconStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Tint { Off, On, Muted, Feature };
    Q_ENUM(Tint)

private:
    Q_PROPERTY(mufflin::Look* look READ look WRITE setLook NOTIFY changed)
    Q_PROPERTY(Tint tint READ tint WRITE setTint NOTIFY changed)
    // The colour of a feature tint (calls yellow, Louder orange, the equaliser teal): the
    // palette hue of that name in the look, else featureColor.
    Q_PROPERTY(QString hue READ hue WRITE setHue NOTIFY changed)
    Q_PROPERTY(QColor featureColor READ featureColor WRITE setFeatureColor NOTIFY changed)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed)
    Q_PROPERTY(QColor symbolColor READ symbolColor NOTIFY changed)
    Q_PROPERTY(QColor circleColor READ circleColor NOTIFY changed)

public:
    explicit RoundIconStyle(QObject* parent = nullptr) : QObject(parent) {}

    Look* look() const { return look_; }
    void setLook(Look* look);
    Tint tint() const { return tint_; }
    void setTint(Tint tint);
    QString hue() const { return hue_; }
    void setHue(const QString& hue);
    QColor featureColor() const { return featureColor_; }
    void setFeatureColor(const QColor& color);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);

    // off the secondary colour, on the accent, muted the muted colour, feature its own.
    QColor symbolColor() const;
    // The symbol's colour at 0.26 hovered and 0.18 otherwise; off: primary at 0.12 and 0.07.
    QColor circleColor() const;

signals:
    void changed();

private:
    QPointer<Look> look_;
    Tint tint_ = Off;
    QString hue_;
    QColor featureColor_;
    bool hovered_ = false;
};

class PlatterStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mufflin::Look* look READ look WRITE setLook NOTIFY changed)
    // The primary wash's opacity in the standard look (typically 0.06 to 0.1).
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY changed)
    Q_PROPERTY(bool prominent READ prominent WRITE setProminent NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    // Transparent in the standard look.
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY changed)
    Q_PROPERTY(double shadowBlur READ shadowBlur CONSTANT)
    Q_PROPERTY(double shadowOffsetY READ shadowOffsetY CONSTANT)

public:
    static double shadowBlur() { return 8; }
    static double shadowOffsetY() { return 4; }

    explicit PlatterStyle(QObject* parent = nullptr) : QObject(parent) {}

    Look* look() const { return look_; }
    void setLook(Look* look);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool prominent() const { return prominent_; }
    void setProminent(bool prominent);

    QColor fill() const;
    QColor border() const;
    QColor highlight() const;
    QColor shadowColor() const;

signals:
    void changed();

private:
    bool marshmallow() const { return look_ && look_->isMarshmallow(); }
    ColorScheme scheme() const { return look_ ? look_->scheme() : ColorScheme::light; }

    QPointer<Look> look_;
    double opacity_ = 0.06;
    bool prominent_ = false;
};

} // namespace mufflin
