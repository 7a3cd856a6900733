#pragma once
// Look: the colours of one view tree, resolved for its light or dark look, its accent and
// whether the marshmallow look is in force. The panel, the settings and the welcome window
// each draw with the application's look (Theme.look), which follows the stored "theme" and
// "accent" and the application's appearance; a preview that shows another accent or look
// makes a Look of its own. QML only reads the colours; every table behind them is in
// Palette and Accent. Main thread.
//
// A window's root view sets its look once; every component below declares
// `property Look look: Look.inherited` and so draws in the look of the nearest item above
// it that has one, without being handed it. A preview sets its own Look on an item that
// holds its controls, and a component handed a look passes that one on to what it holds.

#include "toolkit/Accent.hpp"
#include "toolkit/Palette.hpp"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace mufflin {

class Look;

// Look.inherited: the `look` of the nearest item above the object it is attached to (a
// popup or another object that is not drawn counts from the item it was declared in), or
// the application's look (Theme.look) where no item above has one. It follows the tree: it
// notifies when the object or an item between it and that look moves, and when that look
// is replaced.
class LookInheritance : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(mufflin::Look* inherited READ inherited NOTIFY inheritedChanged)

public:
    explicit LookInheritance(QObject* attachee);

    Look* inherited() const;

signals:
    void inheritedChanged();

private slots:
    void resolve();

private:
    void moved(QQuickItem* parent);

    QList<QMetaObject::Connection> watches_;
    QPointer<Look> look_;
};

class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(mufflin::LookInheritance)

    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    // The accent's raw value; anything else reads as graphite.
    Q_PROPERTY(QString accent READ accentName WRITE setAccentName NOTIFY changed)
    Q_PROPERTY(bool marshmallow READ isMarshmallow WRITE setMarshmallow NOTIFY changed)

    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor accentSoftFill READ accentSoftFill NOTIFY changed)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY changed)
    Q_PROPERTY(QColor accentIcon READ accentIcon NOTIFY changed)
    Q_PROPERTY(QColor accentTrack READ accentTrack NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    // A switch that is on: its groove, and its knob (white where white shows on it).
    Q_PROPERTY(QColor switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(QColor switchOnKnob READ switchOnKnob NOTIFY changed)

    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)

    Q_PROPERTY(QColor quiet READ quiet NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor violet READ violet NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor teal READ teal NOTIFY changed)
    Q_PROPERTY(QColor pink READ pink NOTIFY changed)
    Q_PROPERTY(QColor lime READ lime NOTIFY changed)

    // The volume track: its groove (the accent's wash under marshmallow, else a primary
    // wash) and its fill (the accent, or a primary wash while muted).
    Q_PROPERTY(QColor trackGroove READ trackGroove NOTIFY changed)
    Q_PROPERTY(QColor trackFill READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor trackFillMuted READ trackFillMuted NOTIFY changed)

public:
    explicit Look(QObject* parent = nullptr);
    static LookInheritance* qmlAttachedProperties(QObject* object) { return new LookInheritance(object); }

    ColorScheme scheme() const { return dark_ ? ColorScheme::dark : ColorScheme::light; }
    bool isDark() const { return dark_; }
    void setDark(bool dark);
    Accent accent() const { return accent_; }
    void setAccent(Accent accent);
    QString accentName() const { return accent::rawValue(accent_); }
    void setAccentName(const QString& raw) { setAccent(accent::fromStored(raw)); }
    bool isMarshmallow() const { return marshmallow_; }
    void setMarshmallow(bool marshmallow);

    QColor accentColor() const { return role(accent::Role::color); }
    QColor accentSoftFill() const { return role(accent::Role::softFill); }
    QColor accentTint() const { return role(accent::Role::tint); }
    QColor accentIcon() const { return role(accent::Role::iconColor); }
    QColor accentTrack() const { return role(accent::Role::trackColor); }
    QColor muted() const { return accent::muted(accent_).resolved(scheme()); }
    QColor switchOn() const;
    QColor switchOnKnob() const;

    QColor primary() const { return Palette::primary(scheme()); }
    QColor secondary() const { return Palette::secondary(scheme()); }
    QColor tertiary() const { return Palette::tertiary(scheme()); }
    QColor windowBackground() const { return Palette::windowBackground(scheme()); }

    QColor quiet() const { return Palette::quiet().resolved(scheme()); }
    QColor warning() const { return Palette::warning().resolved(scheme()); }
    QColor grey() const { return Palette::grey(); }
    QColor hue(Palette::Hue hue) const { return Palette::hue(hue).resolved(scheme()); }
    QColor violet() const { return hue(Palette::Hue::violet); }
    QColor red() const { return hue(Palette::Hue::red); }
    QColor blue() const { return hue(Palette::Hue::blue); }
    QColor green() const { return hue(Palette::Hue::green); }
    QColor yellow() const { return hue(Palette::Hue::yellow); }
    QColor orange() const { return hue(Palette::Hue::orange); }
    QColor teal() const { return hue(Palette::Hue::teal); }
    QColor pink() const { return hue(Palette::Hue::pink); }
    QColor lime() const { return hue(Palette::Hue::lime); }

    QColor trackGroove() const;
    QColor trackFillMuted() const { return withOpacity(primary(), 0.24); }

signals:
    void changed();

private:
    QColor role(accent::Role role) const { return accent::color(accent_, role).resolved(scheme()); }

    bool dark_ = false;
    Accent accent_ = Accent::graphite;
    bool marshmallow_ = false;
};

} // namespace mufflin
