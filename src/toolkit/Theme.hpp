#pragma once
// Theme: what every view of the program draws with, in one QML singleton:
//   - look: the colours of the application's look (Look), following the stored "theme"
//     (marshmallow draws light whatever the system does), the stored "accent" and the
//     application's appearance (AppLook), live;
//   - fonts: the text styles, one point a pixel, in the bundled sans;
//   - motion: every animation curve the views use (Motion), by the role it plays;
//   - spacing, radius and size: the measures that recur across the views (gaps, margins
//     and paddings on one scale; corner radii and the sizes of icons and controls by role);
//   - the marshmallow look's fixed colours.
// One instance per QML engine, over the store of the engine's ViewServices; main thread only.

#include "toolkit/Look.hpp"
#include "toolkit/Motion.hpp"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

namespace platform {
class UserDefaults;
}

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
    Q_PROPERTY(QFont code READ code CONSTANT)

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
    // A command to type or paste elsewhere: the system's fixed-pitch font.
    static QFont code();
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

// Gaps, margins and paddings in pixels, on one scale: a title over its caption sits
// xxSmall apart, controls side by side small, a settings row's content xLarge in from its
// edges.
class SpacingScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The spacing scale is Theme.spacing")

    Q_PROPERTY(int xxSmall READ xxSmall CONSTANT)
    Q_PROPERTY(int xSmall READ xSmall CONSTANT)
    Q_PROPERTY(int small READ small CONSTANT)
    Q_PROPERTY(int medium READ medium CONSTANT)
    Q_PROPERTY(int large READ large CONSTANT)
    Q_PROPERTY(int xLarge READ xLarge CONSTANT)

public:
    explicit SpacingScale(QObject* parent = nullptr) : QObject(parent) {}

    static int xxSmall() { return 2; }
    static int xSmall() { return 4; }
    static int small() { return 6; }
    static int medium() { return 8; }
    static int large() { return 10; }
    static int xLarge() { return 12; }
};

// Corner radii in pixels, by what the corner belongs to.
class CornerRadii : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The corner radii are Theme.radius")

    Q_PROPERTY(int control READ control CONSTANT) // buttons, fields, pickers, tags, focus rings
    Q_PROPERTY(int button READ button CONSTANT)   // prominent and preset buttons, the sidebar's selection
    Q_PROPERTY(int tile READ tile CONSTANT)       // choice tiles and symbol tiles
    Q_PROPERTY(int group READ group CONSTANT)     // settings groups, boxes, notices, tip cards

public:
    explicit CornerRadii(QObject* parent = nullptr) : QObject(parent) {}

    static int control() { return 5; }
    static int button() { return 7; }
    static int tile() { return 8; }
    static int group() { return 10; }
};

// Sizes in pixels of the icons and controls that recur in rows.
class Sizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sizes are Theme.size")

    Q_PROPERTY(int rowIcon READ rowIcon CONSTANT)           // an app icon and a round button in a row
    Q_PROPERTY(int rowSymbol READ rowSymbol CONSTANT)       // a settings row's leading symbol
    Q_PROPERTY(int symbolColumn READ symbolColumn CONSTANT) // the column that symbol is centred in
    Q_PROPERTY(int control READ control CONSTANT)           // a settings control's height
    Q_PROPERTY(int settingsRow READ settingsRow CONSTANT)   // a settings row's natural width
    Q_PROPERTY(int trackRow READ trackRow CONSTANT)         // a card's track with its percentage
    Q_PROPERTY(int valueLabel READ valueLabel CONSTANT)     // that percentage's width ("100%")

public:
    explicit Sizes(QObject* parent = nullptr) : QObject(parent) {}

    static int rowIcon() { return 24; }
    static int rowSymbol() { return 15; }
    static int symbolColumn() { return 18; }
    static int control() { return 22; }
    static int settingsRow() { return 420; }
    static int trackRow() { return 20; }
    static int valueLabel() { return 36; }
};

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(mufflin::Look* look READ look CONSTANT)
    Q_PROPERTY(mufflin::TextStyles* fonts READ fonts CONSTANT)
    Q_PROPERTY(mufflin::MotionTable* motion READ motion CONSTANT)
    Q_PROPERTY(mufflin::SpacingScale* spacing READ spacing CONSTANT)
    Q_PROPERTY(mufflin::CornerRadii* radius READ radius CONSTANT)
    Q_PROPERTY(mufflin::Sizes* size READ size CONSTANT)
    Q_PROPERTY(QColor marshmallowBase READ marshmallowBase CONSTANT)
    Q_PROPERTY(QColor marshmallowInk READ marshmallowInk CONSTANT)
    Q_PROPERTY(QColor marshmallowBerry READ marshmallowBerry CONSTANT)

public:
    // Follows the theme and accent stored in `store`, which outlives it.
    explicit Theme(platform::UserDefaults& store, QObject* parent = nullptr);
    // The engine's instance, over the store of its ViewServices.
    static Theme* create(QQmlEngine* engine, QJSEngine*);

    // The look the program's native menus and alerts draw in now: the application's, light
    // under marshmallow (AppLook::colorSchemeInForce).
    static ColorScheme colorSchemeInForce();

    Look* look() { return &look_; }
    TextStyles* fonts() { return &fonts_; }
    MotionTable* motion() { return &motion_; }
    SpacingScale* spacing() { return &spacing_; }
    CornerRadii* radius() { return &radius_; }
    Sizes* size() { return &size_; }
    static QColor marshmallowBase();
    static QColor marshmallowInk();
    static QColor marshmallowBerry();

private:
    // Reads the stored theme and accent and the application's look again.
    void follow();

    platform::UserDefaults& store_;
    Look look_;
    TextStyles fonts_;
    MotionTable motion_;
    SpacingScale spacing_;
    CornerRadii radius_;
    Sizes size_;
};

} // namespace mufflin
