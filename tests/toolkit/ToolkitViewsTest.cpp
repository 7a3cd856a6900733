// The toolkit's views, rendered offscreen: each named state goes to build/screenshots for
// a person to look at, and a few pixel facts are checked on it. Also: the label shows
// markup as plain text, a name from outside keeps its direction to itself, and no view of
// the program draws text any other way.
#include "platform/appearance/SystemAppearance.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"
#include "toolkit/Symbols.hpp"
#include "toolkit/Theme.hpp"
#include "toolkit/Toolkit.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QDirIterator>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::near;
using test::over;
using test::pixel;

// What QML makes reads the store its engine was prepared with, and follows it: two engines
// over two stores draw in their own theme and accent.
TEST(ViewServicesTest, EachEnginesViewsFollowTheStoreItWasPreparedWith) {
    // Declared ahead of the harnesses, as is the second store: locals are destroyed in reverse, so
    // both engines are gone before the stores they read.
    test::TestPlatform platform;
    platform::UserDefaults other;
    // Written before the harness exists, so it checks what an engine reads at the start. The
    // accent further down is written after loading and checks that views follow a change.
    other.set("theme", "marshmallow");
    // Both harnesses share one set of services and differ only in their store, so a difference
    // between the two views can come only from the store.
    test::ViewHarness first(platform.defaults, platform.services()), second(other, platform.services());
    // The two properties are bindings on Theme.look, not copies taken once, so a later change to
    // the look reaches them without loading the view again.
    const QString view = test::ViewHarness::withImports(
        "Item { width: 10; height: 10; property bool sweet: Theme.look.marshmallow; "
        "property string accent: Theme.look.accent }");
    QQuickItem* mine = first.load(view);
    QQuickItem* theirs = second.load(view);
    ASSERT_TRUE(mine && theirs);
    EXPECT_FALSE(mine->property("sweet").toBool());
    EXPECT_TRUE(theirs->property("sweet").toBool());

    other.set("accent", "violet");
    platform.runPending(); // the stores' change notices
    EXPECT_EQ(theirs->property("accent").toString(), "violet");
    // No accent was ever set in the first store, so this is the default, and it shows that the
    // write to the other store did not leak across.
    EXPECT_EQ(mine->property("accent").toString(), "graphite");
}

// Shared setup for the rendered tests. The member order matters: members are built from top to
// bottom, so the look exists before it is installed and is installed before the harness makes its
// engine. They are destroyed from bottom to top, so the harness goes first, while the look and the
// platform's store are still there.
struct ToolkitViewsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook look;
    ScopedAppLook installedLook{look};
    test::ViewHarness harness{platform.defaults, platform.services()};

    // Finds an item by its objectName and gives the rectangle used to pick pixels from the
    // screenshot. A missing name is reported with EXPECT, because the ASSERT macros return without
    // a value and cannot be used in a function that returns one.
    QRectF rect(const char* name) {
        QQuickItem* item = harness.item(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return harness.rectOf(item);
    }
};

// Builds in C++ the same kind of Look the QML scenes declare, so the expected colours come from
// the palette being drawn and not from numbers copied into the tests. The object has no parent, so
// the caller owns it; the tests hold it in a unique_ptr.
Look* makeLook(bool dark, Accent accent, bool marshmallow = false) {
    auto* l = new Look;
    l->setDark(dark);
    l->setAccent(accent);
    l->setMarshmallow(marshmallow);
    return l;
}

TEST_F(ToolkitViewsTest, Tracks) {
    // Each probed track is named by appearance, accent, direction and value, such as
    // "dark-violet-h-0.5", and the loop below rebuilds those names. The values are joined as
    // JavaScript numbers, so the ends are "-h-0" and "-v-1", not "0.0" or "1.0". The accents in
    // the model must also be spelled as accent::rawValue spells them, or the lookup finds nothing.
    ASSERT_TRUE(harness.load(test::ViewHarness::withImports(R"(
Row {
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            readonly property bool dark: modelData
            readonly property Look base: Look { dark: panel.dark }
            width: 540; height: 420
            color: base.windowBackground
            Column {
                x: 18; y: 18; spacing: 22
                Repeater {
                    model: ["graphite", "violet", "bubblegum"]
                    delegate: Row {
                        id: row
                        required property var modelData
                        readonly property Look tone: Look { dark: panel.dark; accent: row.modelData }
                        readonly property string key: (panel.dark ? "dark-" : "light-") + row.modelData
                        spacing: 18
                        Label { text: row.modelData; look: row.tone; width: 76; font: Theme.fonts.callout }
                        Column {
                            spacing: 8
                            Repeater {
                                model: [0, 0.1, 0.5, 1]
                                delegate: Row {
                                    required property var modelData
                                    spacing: 6
                                    VolumeTrack {
                                        objectName: row.key + "-h-" + modelData
                                        width: 150; thickness: 16; value: modelData; look: row.tone
                                    }
                                    ValueLabel { width: 36; value: modelData; look: row.tone; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            Row {
                                spacing: 6
                                VolumeTrack { objectName: row.key + "-h-muted"; width: 150; thickness: 16; value: 0.6; muted: true; look: row.tone }
                                ValueLabel { width: 36; value: 0.6; tint: row.tone.muted; look: row.tone; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                        Row {
                            spacing: 12
                            Repeater {
                                model: [0, 0.1, 0.5, 1]
                                delegate: VolumeTrack {
                                    required property var modelData
                                    orientation: Qt.Vertical
                                    objectName: row.key + "-v-" + modelData
                                    height: 112; thickness: 18; value: modelData; look: row.tone
                                }
                            }
                            VolumeTrack { objectName: row.key + "-v-muted"; orientation: Qt.Vertical; height: 112; thickness: 18; value: 0.6; muted: true; look: row.tone }
                        }
                    }
                }
            }
        }
    }
})")));
    const QImage image = harness.shoot("toolkit-tracks");
    for (bool dark : {false, true})
        for (Accent accent : accent::all) {
            const QString key = QString(dark ? "dark-" : "light-") + accent::rawValue(accent);
            SCOPED_TRACE(key.toStdString());
            std::unique_ptr<Look> tone(makeLook(dark, accent));
            const QColor background = Palette::windowBackground(tone->scheme());
            // Blended onto the panel by hand, because a screenshot holds only the final colour: a
            // translucent groove compared unblended would not match.
            const QColor groove = over(tone->trackGroove(), background);
            // Half full: the accent before the middle, the groove near the end.
            const QRectF half = rect(qPrintable(key + "-h-0.5"));
            // The track is 150 long and 16 thick, which leaves 134 of travel. At 0.5 the knob's
            // centre is at 8 + 67 = 75, so the knob covers 67 to 83. A quarter of the way, 37.5,
            // is plain fill, and the next probe, at 147, is well past the knob.
            EXPECT_COLOR_NEAR(pixel(image, {half.left() + half.width() * 0.25, half.center().y()}),
                              over(tone->accentColor(), background), 8);
            EXPECT_COLOR_NEAR(pixel(image, {half.right() - 3, half.center().y()}), groove, 6);
            // Empty: the groove right after the knob.
            const QRectF empty = rect(qPrintable(key + "-h-0"));
            // At 0 the fill is just a circle as wide as the track is thick, 16 here, so a point
            // two heights from the left end is clear of it.
            EXPECT_COLOR_NEAR(pixel(image, {empty.left() + empty.height() * 2, empty.center().y()}), groove,
                              6);
            // Muted: a primary wash in place of the accent.
            const QRectF muted = rect(qPrintable(key + "-h-muted"));
            // The wash is blended over the groove, which is itself already blended over the
            // background, so three layers make up the expected colour. At 0.6 the knob's centre is
            // at 8 + 80.4 = 88.4, and the probe at 45 stays to its left.
            EXPECT_COLOR_NEAR(pixel(image, {muted.left() + muted.width() * 0.3, muted.center().y()}),
                              over(tone->trackFillMuted(), groove), 8);
            // Vertical tracks fill from the bottom; the knob is white.
            const QRectF up = rect(qPrintable(key + "-v-0.5"));
            // Distances count from the bottom here. At 112 high and 18 thick, the knob for 0.5 is
            // centred 9 + 47 = 56 up. The probe 22.4 up is in the fill, and the one 11.2 below the
            // top is in the groove above the knob.
            EXPECT_COLOR_NEAR(pixel(image, {up.center().x(), up.bottom() - up.height() * 0.2}),
                              over(tone->accentColor(), background), 8);
            EXPECT_COLOR_NEAR(pixel(image, {up.center().x(), up.top() + up.height() * 0.1}), groove, 6);
            const QRectF full = rect(qPrintable(key + "-v-1"));
            // At 1 the knob touches the top end, so its centre lies half a thickness, 9, below the
            // top edge. That is why the offset uses the width and not a share of the height.
            EXPECT_COLOR_NEAR(pixel(image, {full.center().x(), full.top() + full.width() / 2}),
                              QColor(Qt::white), 4);
        }
}

TEST_F(ToolkitViewsTest, RoundIcons) {
    // The names end in the hovered flag as JavaScript writes it, for example "light-off-false".
    // The icons without an objectName are in the picture for a person to look at and are not
    // probed.
    ASSERT_TRUE(harness.load(test::ViewHarness::withImports(R"(
Column {
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            readonly property Look tone: Look { dark: panel.modelData; accent: "violet" }
            width: 460; height: 130
            color: tone.windowBackground
            Column {
                x: 18; y: 16; spacing: 16
                Repeater {
                    model: [false, true]
                    delegate: Row {
                        id: row
                        required property var modelData
                        spacing: 18
                        Label { text: row.modelData ? "hovered" : "resting"; look: panel.tone; width: 64; font: Theme.fonts.caption; anchors.verticalCenter: parent.verticalCenter }
                        RoundIcon { objectName: (panel.modelData ? "dark" : "light") + "-off-" + row.modelData; look: panel.tone; hovered: row.modelData; systemName: "ellipsis"; tint: RoundIconStyle.Off }
                        RoundIcon { objectName: (panel.modelData ? "dark" : "light") + "-on-" + row.modelData; look: panel.tone; hovered: row.modelData; systemName: "pin.fill"; tint: RoundIconStyle.On }
                        RoundIcon { objectName: (panel.modelData ? "dark" : "light") + "-muted-" + row.modelData; look: panel.tone; hovered: row.modelData; systemName: "speaker.slash.fill"; tint: RoundIconStyle.Muted }
                        RoundIcon { look: panel.tone; hovered: row.modelData; systemName: "phone.fill"; tint: RoundIconStyle.Feature; featureColor: panel.tone.yellow }
                        RoundIcon { objectName: (panel.modelData ? "dark" : "light") + "-boost-" + row.modelData; look: panel.tone; hovered: row.modelData; systemName: "bolt.fill"; tint: RoundIconStyle.Feature; featureColor: panel.tone.orange }
                        RoundIcon { look: panel.tone; hovered: row.modelData; systemName: "slider.vertical.3"; tint: RoundIconStyle.Feature; featureColor: panel.tone.teal }
                        RoundIcon { look: panel.tone; hovered: row.modelData; systemName: "hifispeaker.fill"; tint: RoundIconStyle.On; size: 22 }
                    }
                }
            }
        }
    }
})")));
    const QImage image = harness.shoot("toolkit-round-icons");
    for (bool dark : {false, true}) {
        std::unique_ptr<Look> tone(makeLook(dark, Accent::violet));
        const QColor background = tone->windowBackground();
        // One row of expectations: the tint's part of the object name, the colour its circle is
        // washed with, and the opacity of that wash at rest and under the pointer.
        struct Probe {
            const char* tint;
            QColor base;
            double resting, hovered;
        };
        // The neutral "off" wash is fainter than the coloured ones: 0.07 rising to 0.12, against
        // 0.18 rising to 0.26. "boost" stands for the Feature tint, whose colour is handed in by
        // the scene, so its base must stay the same orange as the featureColor given there.
        for (const Probe& probe :
             {Probe{"off", tone->primary(), 0.07, 0.12}, Probe{"on", tone->accentColor(), 0.18, 0.26},
              Probe{"muted", tone->muted(), 0.18, 0.26}, Probe{"boost", tone->orange(), 0.18, 0.26}})
            for (bool hovered : {false, true}) {
                const QString name =
                    QString(dark ? "dark-" : "light-") + probe.tint + (hovered ? "-true" : "-false");
                SCOPED_TRACE(name.toStdString());
                // Both probes depend on the circle filling its square. With a side of 22, the
                // point one pixel in from the corner is about 14.1 from the centre, outside the
                // radius of 11, while a point 12% down the middle line is inside the circle.
                const QRectF r = rect(qPrintable(name));
                // The circle above the symbol.
                EXPECT_COLOR_NEAR(
                    pixel(image, {r.center().x(), r.top() + r.height() * 0.12}),
                    over(withOpacity(probe.base, hovered ? probe.hovered : probe.resting), background), 6);
                // Outside the circle, in the corner, the background.
                EXPECT_COLOR_NEAR(pixel(image, {r.left() + 1, r.top() + 1}), background, 3);
            }
    }
}

TEST_F(ToolkitViewsTest, SystemVolumeIcon) {
    // The two middle levels and their waves are there for the eye; the checks use only the silent,
    // full and muted icons. The muted one has volume 0.5, so its colour has to come from the muted
    // flag and not from a level of zero.
    ASSERT_TRUE(harness.load(test::ViewHarness::withImports(R"(
Column {
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            readonly property Look base: Look { dark: panel.modelData }
            width: 320; height: 150; color: base.windowBackground
            Column {
                x: 16; y: 12; spacing: 10
                Repeater {
                    model: ["graphite", "violet", "bubblegum"]
                    delegate: Row {
                        id: row
                        required property var modelData
                        readonly property Look tone: Look { dark: panel.modelData; accent: row.modelData }
                        spacing: 14
                        Repeater {
                            model: [0, 0.34, 0.67, 1]
                            delegate: SystemVolumeIcon {
                                required property var modelData
                                objectName: (panel.modelData ? "dark-" : "light-") + row.modelData + "-" + modelData
                                look: row.tone; volume: modelData; size: 36
                            }
                        }
                        SystemVolumeIcon { objectName: (panel.modelData ? "dark-" : "light-") + row.modelData + "-muted"; look: row.tone; volume: 0.5; muted: true; size: 36 }
                    }
                }
            }
        }
    }
})")));
    const QImage image = harness.shoot("toolkit-system-volume-icon");
    for (bool dark : {false, true})
        for (Accent accent : accent::all) {
            std::unique_ptr<Look> tone(makeLook(dark, accent));
            const QString key = QString(dark ? "dark-" : "light-") + accent::rawValue(accent);
            SCOPED_TRACE(key.toStdString());
            const QRectF quiet = rect(qPrintable(key + "-0"));
            const QRectF loud = rect(qPrintable(key + "-1"));
            const QRectF muted = rect(qPrintable(key + "-muted"));
            // The square's inner corner area is the icon colour, or the muted one.
            EXPECT_COLOR_NEAR(pixel(image, quiet.topLeft() + QPointF(5, 18)), tone->accentIcon(), 4);
            // The offset is for icons of size 36: 5 in from the left edge and 18 down, halfway. It
            // has to move if the size or the drawing changes. The colours are compared without
            // blending, so the square is expected to be opaque.
            EXPECT_COLOR_NEAR(pixel(image, muted.topLeft() + QPointF(5, 18)), tone->muted(), 4);
            // A full speaker shows more white than a silent one: its waves are lit.
            const int lit = test::countNear(image, loud.toRect(), Qt::white, 30);
            const int unlit = test::countNear(image, quiet.toRect(), Qt::white, 30);
            // The margin of 20 pixels keeps a few stray edge pixels from passing for lit waves.
            // Both counts cover whole icons of the same size and accent, so what the two have in
            // common cancels out.
            EXPECT_GT(lit, unlit + 20);
        }
}

TEST_F(ToolkitViewsTest, PlattersOnTheMarshmallowStage) {
    // The three cards have the same size and top edge and stand side by side, which lets one set
    // of offsets serve them all. The first two hold the same track at 0.5, and the last two share
    // one look and differ in being prominent.
    ASSERT_TRUE(harness.load(test::ViewHarness::withImports(R"(
MarshmallowStage {
    id: stage
    width: 520; height: 250
    readonly property Look standard: Look { dark: false }
    readonly property Look soft: Look { dark: false; marshmallow: true; accent: "bubblegum" }
    Row {
        x: 24; y: 28; spacing: 24
        PanelPlatter {
            objectName: "standard"; look: stage.standard; washOpacity: 0.06
            width: 140; height: 180
            Label { x: 12; y: 12; text: "Standard"; look: stage.standard; font: Theme.fonts.headline }
            VolumeTrack { x: 12; y: 150; width: 116; thickness: 16; value: 0.5; look: stage.standard }
        }
        PanelPlatter {
            objectName: "soft"; look: stage.soft
            width: 140; height: 180
            Label { x: 12; y: 12; text: "Marshmallow"; look: stage.soft; font: Theme.fonts.headline }
            VolumeTrack { x: 12; y: 150; width: 116; thickness: 16; value: 0.5; look: stage.soft }
        }
        PanelPlatter {
            objectName: "prominent"; look: stage.soft; prominent: true
            width: 140; height: 180
            Label { x: 12; y: 12; text: "Prominent"; look: stage.soft; font: Theme.fonts.headline }
            VolumeTrack { x: 12; y: 150; width: 116; thickness: 16; value: 0.75; look: stage.soft }
        }
    }
})")));
    const QImage image = harness.shoot("toolkit-platters");
    const QRectF standard = rect("standard");
    const QRectF soft = rect("soft");
    const QRectF prominent = rect("prominent");
    // A bare spot on a card: 55% of 180 is 99 down, below the label that starts at 12 and above
    // the track at 150, so only the card's own fill is sampled.
    const auto inside = [](const QRectF& r) { return QPointF(r.center().x(), r.top() + r.height() * 0.55); };
    // The prominent card is opaque white; the other is whiter than the stage but not white.
    EXPECT_COLOR_NEAR(pixel(image, inside(prominent)), QColor(Qt::white), 2);
    const QColor softFill = pixel(image, inside(soft));
    // The row starts at 28, so y 10 is open stage above the card. It is taken in the card's own
    // column, so a change of the stage's colour from left to right does not enter the comparison.
    const QColor stageNear = pixel(image, {soft.center().x(), 10});
    EXPECT_GT(softFill.green(), stageNear.green());
    EXPECT_LT(softFill.green(), 254);
    // The standard platter is a faint darkening of whatever lies beneath.
    const QColor washed = pixel(image, inside(standard));
    const QColor beneath = pixel(image, {standard.center().x(), 10});
    EXPECT_LT(washed.green(), beneath.green());
    // A berry shadow falls below the marshmallow cards, none below the standard one.
    const QColor underProminent = pixel(image, {prominent.center().x(), prominent.bottom() + 4});
    const QColor underStandard = pixel(image, {standard.center().x(), standard.bottom() + 4});
    const QColor stageLow = pixel(image, {standard.center().x(), standard.bottom() + 18});
    // The shadow must darken the stage by more than 3 steps, so rounding alone cannot satisfy it.
    // The standard card's side allows 6 either way, which leaves room for the stage's own shading
    // between the two heights.
    EXPECT_LT(underProminent.green(), stageLow.green() - 3);
    EXPECT_NEAR(underStandard.green(), stageLow.green(), 6);
}

TEST_F(ToolkitViewsTest, EverySymbolInThreeColours) {
    QStringList names = Symbols::names();
    names << "no.such.symbol"; // the fallback, last
    // Becomes the inside of a JavaScript array literal. The comma after the last name adds no
    // element in JavaScript. Names go in unescaped, so a symbol name must not contain a quote or a
    // backslash.
    QString quoted;
    for (const QString& name : names)
        quoted += "\"" + name + "\",";
    // The count fills %1 and sizes the sheet: 13 names would need 3 rows, so 3 * 44 + 20 = 152
    // high. The names fill %2 last, so a percent sign in one of them would not be taken for a
    // placeholder.
    ASSERT_TRUE(harness.load(test::ViewHarness::withImports(QStringLiteral(R"(
Rectangle {
    id: sheet
    readonly property Look tone: Look { dark: false; accent: "violet" }
    width: 6 * 150 + 20; height: Math.ceil(%1 / 6) * 44 + 20
    color: "white"
    Grid {
        x: 10; y: 10; columns: 6; columnSpacing: 0; rowSpacing: 0
        Repeater {
            model: [%2]
            delegate: Item {
                required property var modelData
                required property int index
                objectName: "cell-" + modelData
                width: 150; height: 44
                Row {
                    spacing: 6
                    Symbol { objectName: "black-" + modelData; name: modelData; size: 22; color: "#1c1c1e" }
                    Symbol { name: modelData; size: 22; color: sheet.tone.accentColor }
                    Symbol { name: modelData; size: 22; color: sheet.tone.orange }
                }
                Label { y: 25; width: 146; text: modelData; font: Theme.fonts.caption2; color: sheet.tone.secondary; look: sheet.tone }
            }
        }
    }
})")
                                                                .arg(names.size())
                                                                .arg(quoted))));
    const QImage image = harness.shoot("toolkit-symbols");
    // Each symbol drew something in its first colour.
    for (const QString& name : {QStringLiteral("bolt.fill"), QStringLiteral("speaker.wave.3.fill"),
                                QStringLiteral("42.square.fill"), QStringLiteral("waveform")}) {
        // Only the first of the three symbols in a cell carries the "black-" name, so the accent
        // and orange copies beside it are outside this rectangle. The sheet is white, so dark
        // pixels here can come only from the symbol.
        const QRectF r = rect(qPrintable("black-" + name));
        EXPECT_GT(test::countNear(image, r.toRect(), QColor("#1c1c1e"), 12), 10) << name.toStdString();
    }
}

TEST_F(ToolkitViewsTest, LabelsShowMarkupAsPlainText) {
    // The scene itself asks for rich text, so this covers a view that sets the format where it
    // declares the label. The assignment below covers a change made later from code.
    QQuickItem* label = harness.load(test::ViewHarness::withImports(R"(
Label { text: "<b>Bold</b> &amp; <a href='x'>link</a>"; textFormat: Text.RichText })"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("textFormat").toInt(), 0) << "Text.PlainText";
    label->setProperty("textFormat", 1); // Text.RichText
    EXPECT_EQ(label->property("textFormat").toInt(), 0);
    // The literal characters take the room: far wider than the word "Bold & link".
    EXPECT_GT(label->property("contentWidth").toDouble(), 150);
}

// Where Qt lays the text out, the isolate keeps a right-to-left name's direction to itself:
// bare, the name pulls the number after it in front of it; shown, the number stays after.
TEST(ShownNameTest, ARightToLeftNameLeavesTheTextAfterItInPlace) {
    // Four Hebrew letters, written as escapes so that an editor's own reordering cannot confuse
    // the line.
    const QString name = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    // Lays out "For <name> 2 apps" on one line and tells whether the 2 is drawn to the left of the
    // name. In a left-to-right sentence it should not be: a bare right-to-left name draws the
    // number into its own run, and the two swap places.
    const auto numberBeforeName = [&](const QString& shown) {
        const QString text = QStringLiteral("For ") + shown + QStringLiteral(" 2 apps");
        // Glyph positions exist only once a line has been created between beginLayout and
        // endLayout; without that there would be no runs to measure.
        QTextLayout layout(text, QFont());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // A range can be split into several glyph runs, for instance when a fallback font supplies
        // some of the letters, so their boxes are joined into one area.
        const auto drawn = [&](qsizetype from, qsizetype length) {
            QRectF area;
            for (const QGlyphRun& run : layout.glyphRuns(int(from), int(length)))
                area |= run.boundingRect();
            return area;
        };
        // The name is searched for by its own letters, so any direction marks that shownName puts
        // around it are left out of the measurement. The digit search takes the first 2 in the
        // text, so the name must not contain one.
        return drawn(text.indexOf(u'2'), 1).left() < drawn(text.indexOf(name), name.size()).left();
    };
    // This half proves that the layout really reorders the bare name. Without it, the check on
    // shownName would also pass on a layout that ignores direction altogether.
    EXPECT_TRUE(numberBeforeName(name)) << "the bare name turns its neighbour round";
    EXPECT_FALSE(numberBeforeName(Toolkit::shownName(name)));
}

// The theme's motion animates whatever the property holds: a colour passes through the
// colours between, as a number passes through the numbers between.
TEST_F(ToolkitViewsTest, AThemeMotionAnimatesColoursAndNumbers) {
    // Each Behavior steps in when its property is written, so the two setProperty calls below
    // start animations instead of taking effect at once. Opacity starts from its default of 1.
    QQuickItem* root = harness.load(test::ViewHarness::withImports(R"(
Rectangle {
    width: 20; height: 20
    color: "#ff0000"
    Behavior on color { MotionAnimation { motion: Theme.motion.sheet } }
    Behavior on opacity { MotionAnimation { motion: Theme.motion.sheet } }
})"));
    ASSERT_NE(root, nullptr);
    root->setProperty("color", QColor("#0000ff"));
    root->setProperty("opacity", 0.0);
    bool between = false;
    // The condition also records what it sees: on each poll it notes whether the values are part
    // way, and it ends the wait only at the exact end values. If the properties jumped straight
    // there, the wait would succeed but "between" would stay false.
    EXPECT_TRUE(harness.waitUntil([&] {
        const QColor now = root->property("color").value<QColor>();
        const double opacity = root->property("opacity").toDouble();
        // Going from red to blue, a halfway colour has both channels strictly between 0 and 255.
        // Opacity must be part way in the same poll, which works because both properties use the
        // same motion.
        if (now.red() > 0 && now.red() < 255 && now.blue() > 0 && now.blue() < 255 && opacity > 0 &&
            opacity < 1)
            between = true;
        return now == QColor("#0000ff") && opacity == 0;
    }));
    EXPECT_TRUE(between);
}

// A component handed no look draws in the look of the nearest item above it that has one
// (the window's root, or a preview drawn in another look), and follows it when it moves
// under another look or that look is replaced; with none above, the application's look.
TEST_F(ToolkitViewsTest, ComponentsDrawInTheNearestLookAbove) {
    QQuickItem* root = harness.load(test::ViewHarness::withImports(R"(
Item {
    id: root
    property Look look: Look {}
    readonly property Look other: Look { dark: true }
    width: 200; height: 100
    Column {
        Label { objectName: "plain"; text: "a" }
        Item {
            objectName: "preview"
            property Look look: root.other
            width: 10; height: 10
            Row { objectName: "inside"; Label { objectName: "nested"; text: "b" } }
        }
    }
})"));
    ASSERT_NE(root, nullptr);
    // Reads the look a component has settled on at the moment of the call, so it is called afresh
    // after each change. The named item must exist, as the result is used without a check.
    auto lookOf = [&](const char* name) {
        return harness.item(QLatin1String(name))->property("look").value<Look*>();
    };
    Look* window = root->property("look").value<Look*>();
    Look* other = root->property("other").value<Look*>();
    // Looks are compared as objects, not by colour. If the two were the same object, the checks
    // that follow could not tell which one a label had found.
    ASSERT_NE(window, other);
    EXPECT_EQ(lookOf("plain"), window);
    EXPECT_EQ(lookOf("nested"), other);

    // Moves the label in the visual tree, which is the one setParentItem changes. Its new parent
    // is a Row with no look of its own, so the search has to go on past it to the preview above.
    harness.item(QStringLiteral("plain"))->setParentItem(harness.item(QStringLiteral("inside")));
    EXPECT_EQ(lookOf("plain"), other);

    // Replaces the look on the preview without moving anything. Both the label declared there and
    // the one moved in have to follow, so a label must keep watching the item it took its look
    // from.
    harness.item(QStringLiteral("preview"))->setProperty("look", QVariant::fromValue(window));
    EXPECT_EQ(lookOf("nested"), window);
    EXPECT_EQ(lookOf("plain"), window);

    QQuickItem* lone = harness.load(test::ViewHarness::withImports(R"(Label { text: "c" })"));
    ASSERT_NE(lone, nullptr);
    // A QML singleton belongs to its engine, so the Theme is fetched from the harness's own
    // engine; an instance from elsewhere could hold a different look.
    auto* theme = harness.engine().singletonInstance<Theme*>(qmlTypeId("Mufflin.Toolkit", 1, 0, "Theme"));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(lone->property("look").value<Look*>(), theme->look());
}

// Text from outside always goes through Label (or, where it is edited or selected,
// PlainTextArea): no other view file draws Text itself or turns on a rich format.
TEST(ViewSourcesTest, OnlyTheLabelDrawsText) {
    // Three things count as drawing text directly: a Text element, a format other than plain, and
    // a TextEdit. The first needs a character before it that is neither part of a word nor a dot,
    // so "ValueText {" passes; a line break satisfies that, so matches are not limited to the top
    // of the file. Text.PlainText is allowed.
    const QRegularExpression direct(QStringLiteral(
        R"((^|[^\w.])Text\s*\{|Text\.(RichText|StyledText|MarkdownText|AutoText)|TextEdit\s*\{)"));
    int files = 0;
    QDirIterator it(QStringLiteral(MUFFLIN_SOURCE_DIR "/src"), {"*.qml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        // The leading slash and folder are part of the match, so a file called MyLabel.qml, or a
        // Label.qml in another folder, is still checked. Qt gives paths with forward slashes on
        // all platforms.
        if (path.endsWith(QLatin1String("/toolkit/Label.qml")) ||
            path.endsWith(QLatin1String("/toolkit/PlainTextArea.qml")))
            continue;
        QFile file(path);
        // Stops the test if a file cannot be opened: its text would come out empty, match nothing
        // and look like a pass.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(direct.match(text).hasMatch()) << path.toStdString() << " draws text without Label";
    }
    // Guards against a wrong source folder, where the loop would find no files and the test would
    // pass without checking any. The two exempt files are included in the count.
    EXPECT_GT(files, 5);
}

} // namespace
} // namespace mufflin
