#pragma once
// Theme: what every view of the program draws with, in one QML singleton:
//   - look: the colours of the application's look (Look), following the stored "theme"
//     (marshmallow draws light whatever the system does), the stored "accent" and the
//     application's appearance (AppLook), live;
//   - fonts: the text styles, in pixels equal to the design's points, in the bundled sans;
//   - motion: every animation curve the views use (Motion), by the role it plays;
//   - the marshmallow look's fixed colours.
// One instance per QML engine, all following the same settings; main thread only.

#include "toolkit/Look.hpp"
#include "toolkit/Motion.hpp"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

class TextStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text styles come from Theme.fonts")

    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QFont largeTitle READ largeTitle CONSTANT)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont title2 READ title2 CONSTANT)
    Q_PROPERTY(QFont title3 READ title3 CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)
    Q_PROPERTY(QFont subheadline READ subheadline CONSTANT)
    Q_PROPERTY(QFont footnote READ footnote CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont caption2 READ caption2 CONSTANT)

public:
    // The interface's sans (installed by scripts/setup).
    static QString family() { return QStringLiteral("Inter"); }
    // A font of the family at a size in pixels and a weight.
    Q_INVOKABLE static QFont font(double pixels, int weight = QFont::Normal);

    explicit TextStyles(QObject* parent = nullptr) : QObject(parent) {}

    QFont largeTitle() const { return font(26); }
    QFont title() const { return font(22); }
    QFont title2() const { return font(17); }
    QFont title3() const { return font(15); }
    QFont headline() const { return font(13, QFont::DemiBold); }
    QFont body() const { return font(13); }
    QFont callout() const { return font(12); }
    QFont subheadline() const { return font(11); }
    QFont footnote() const { return font(10); }
    QFont caption() const { return font(10); }
    QFont caption2() const { return font(10); }
};

class MotionTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The motion table is Theme.motion")

    // Springs.
    Q_PROPERTY(
        mufflin::Motion* content MEMBER content_ CONSTANT) // panel content, tips, card layout, quiet-app card
    Q_PROPERTY(mufflin::Motion* toggle MEMBER toggle_
                   CONSTANT) // pins and placements, mute looks, symbol swaps, badges, rows that open
    Q_PROPERTY(mufflin::Motion* valueText MEMBER valueText_ CONSTANT) // a level's percentage
    Q_PROPERTY(
        mufflin::Motion* overlayLevel MEMBER overlayLevel_ CONSTANT) // the volume overlay's bar and digits
    Q_PROPERTY(mufflin::Motion* mixer MEMBER mixer_ CONSTANT) // mixer strips coming, going and scrolling
    Q_PROPERTY(mufflin::Motion* clusterExpand MEMBER clusterExpand_
                   CONSTANT) // an action cluster opening (a little overshoot)
    Q_PROPERTY(mufflin::Motion* clusterFold MEMBER clusterFold_ CONSTANT) // and folding
    // Curves.
    Q_PROPERTY(mufflin::Motion* trackValue MEMBER trackValue_ CONSTANT) // a volume track following its value
    Q_PROPERTY(mufflin::Motion* hover MEMBER hover_ CONSTANT) // a round button brightening under the pointer
    Q_PROPERTY(mufflin::Motion* stripHover MEMBER stripHover_ CONSTANT) // a mixer strip under the pointer
    Q_PROPERTY(mufflin::Motion* tipOutline MEMBER tipOutline_ CONSTANT) // a first-run tip's outline
    Q_PROPERTY(
        mufflin::Motion* checklistRow MEMBER checklistRow_ CONSTANT) // a getting-started step turning done
    Q_PROPERTY(mufflin::Motion* sheet MEMBER sheet_ CONSTANT)     // the feedback sheet between form and sent
    Q_PROPERTY(mufflin::Motion* cardIn MEMBER cardIn_ CONSTANT)   // a card fading in, after the layout moved
    Q_PROPERTY(mufflin::Motion* cardOut MEMBER cardOut_ CONSTANT) // a card fading out
    Q_PROPERTY(
        mufflin::Motion* panelResize MEMBER panelResize_ CONSTANT)  // the panel window growing or shrinking
    Q_PROPERTY(mufflin::Motion* bubbleIn MEMBER bubbleIn_ CONSTANT) // the pointer bubble's fades
    Q_PROPERTY(mufflin::Motion* bubbleOut MEMBER bubbleOut_ CONSTANT)
    Q_PROPERTY(mufflin::Motion* overlayIn MEMBER overlayIn_ CONSTANT) // the volume overlay's fades
    Q_PROPERTY(mufflin::Motion* overlayOut MEMBER overlayOut_ CONSTANT)

public:
    explicit MotionTable(QObject* parent = nullptr);

    // Every motion by its property name, for tests and C++ animations.
    Motion* byName(const QString& name) const;
    QStringList names() const;

private:
    Motion* content_;
    Motion* toggle_;
    Motion* valueText_;
    Motion* overlayLevel_;
    Motion* mixer_;
    Motion* clusterExpand_;
    Motion* clusterFold_;
    Motion* trackValue_;
    Motion* hover_;
    Motion* stripHover_;
    Motion* tipOutline_;
    Motion* checklistRow_;
    Motion* sheet_;
    Motion* cardIn_;
    Motion* cardOut_;
    Motion* panelResize_;
    Motion* bubbleIn_;
    Motion* bubbleOut_;
    Motion* overlayIn_;
    Motion* overlayOut_;
};

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(mufflin::Look* look READ look CONSTANT)
    Q_PROPERTY(mufflin::TextStyles* fonts READ fonts CONSTANT)
    Q_PROPERTY(mufflin::MotionTable* motion READ motion CONSTANT)
    Q_PROPERTY(QColor marshmallowBase READ marshmallowBase CONSTANT)
    Q_PROPERTY(QColor marshmallowInk READ marshmallowInk CONSTANT)
    Q_PROPERTY(QColor marshmallowBerry READ marshmallowBerry CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);
    static Theme* create(QQmlEngine*, QJSEngine*) { return new Theme; }

    // The look the program's windows and popups draw in now: the stored theme's (light
    // under marshmallow) over the application's look.
    static ColorScheme colorSchemeInForce();
    // The stored accent (graphite when absent or unknown).
    static Accent accentInForce();

    Look* look() { return &look_; }
    TextStyles* fonts() { return &fonts_; }
    MotionTable* motion() { return &motion_; }
    static QColor marshmallowBase();
    static QColor marshmallowInk();
    static QColor marshmallowBerry();

private:
    // Reads the stored theme and accent and the application's look again.
    void follow();

    Look look_;
    TextStyles fonts_;
    MotionTable motion_;
};

} // namespace mufflin
