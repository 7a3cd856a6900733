// The shared settings controls together, light and dark, with a typed number being
// edited; and the value slider's typed number driven by the keyboard and the mouse.
#include "settings/SettingsToolkit.hpp"
#include "toolkit/AppLook.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Puts the three imports in front of a snippet, so a test writes only its root object. They have
// to come first, because QML accepts no import once the root object has begun.
QString withImports(const QString& qml) {
    return QStringLiteral("import QtQuick\nimport Mufflin.Toolkit\nimport Mufflin.Settings\n") + qml;
}

// The members build on each other in the order declared: the harness takes its defaults and
// services from platform. Destruction runs in reverse, so the window and engine go before the
// platform they were built from.
struct SettingsControlsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook appLook;
    // Has to follow appLook, which it is built from; being destroyed first, it ends its scope
    // while appLook still exists.
    ScopedAppLook installedLook{appLook};
    test::ViewHarness harness{platform.defaults, platform.services()};

    // Runs once the harness member exists, so there is an engine to prepare, and before a test
    // body can load any QML into it.
    SettingsControlsTest() {
        SettingsToolkit::prepareEngine(harness.engine(), platform.defaults, platform.services());
    }

    // A missing item is recorded as a failure, but the test goes on and gets null back. Check the
    // result with an ASSERT before using it where a crash would hide the message.
    QQuickItem* item(const QString& name) {
        QQuickItem* found = harness.item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QPoint at(const QString& name, double fx = 0.5, double fy = 0.5) {
        const QRectF r = harness.rectOf(item(name));
        return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy).toPoint();
    }
    // Settles after the click, so that the next line of a test sees the finished result and not a
    // state halfway through it.
    void click(QPoint point) {
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, point);
        harness.settle();
    }
    // Sends one key click per character up to the terminating zero. The keys go to the window, so
    // they land in whichever item has the focus: click the number first. Nothing is settled here,
    // so call settle() before looking at the view.
    void typeText(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&harness.window(), *c);
    }
    // Typed keys need an active window to reach the focused item, so call this before any typing.
    // ASSERT_TRUE leaves only this helper when it fails, and it works here because the helper
    // returns void; the calling test still carries on.
    void activate() {
        harness.window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
    }
};

// Both looks side by side, each a panel of every control.
const char* gallery = R"(
Row {
    GalleryPanel { dark: false }
    GalleryPanel { dark: true }

    component GalleryPanel: Rectangle {
    id: panel
    property bool dark
    readonly property Look tone: Look { dark: panel.dark; accent: "violet" }
    width: 580; height: 860
    color: tone.windowBackground
    property real boost: 0.4
    property real gain: 3
    property real duck: 0.3
    property int tile: 0
    property int chip: 1

    Column {
        x: 28; y: 24; width: parent.width - 56
        PageHeader { page: "boost"; look: panel.tone }
        SettingsGroup {
            title: "Rows"
            look: panel.tone
            SettingsRow {
                symbol: "speaker.wave.2.fill"; title: "A row with a symbol"; caption: "And a caption under its title"
                look: panel.tone
                SettingsSwitch { anchors.verticalCenter: parent.verticalCenter; checked: true; look: panel.tone }
            }
            RowDivider { look: panel.tone }
            SettingsRow {
                title: "A row without a symbol"
                caption: "A long caption wraps onto as many lines as it needs, so the row grows taller instead of cutting the text short."
                look: panel.tone
                SettingsButton { anchors.verticalCenter: parent.verticalCenter; text: "Check for Updates…"; look: panel.tone }
            }
            RowDivider { look: panel.tone }
            SettingsRow {
                title: "Off"
                look: panel.tone
                SettingsSwitch { anchors.verticalCenter: parent.verticalCenter; checked: false; look: panel.tone }
            }
        }
        SettingsGroup {
            title: "Amounts"
            look: panel.tone
            SwitchRow {
                symbol: "bolt.fill"; title: "Louder"; caption: "Boost past the maximum"; isOn: true
                look: panel.tone
                ValueSlider {
                    value: panel.boost; minimum: 0.05; maximum: 1; step: 0.05; scale: 100; unit: "%"
                    isSigned: true; detail: "+3.5 dB"; look: panel.tone
                    onEdited: v => panel.boost = v
                }
            }
            RowDivider { look: panel.tone }
            SwitchRow {
                symbol: "slider.vertical.3"; title: "Switched off"; caption: "Its amount is dimmed and still usable"; isOn: false
                look: panel.tone
                ValueSlider {
                    value: panel.gain; minimum: -12; maximum: 12; step: 0.5; unit: " dB"; isSigned: true; decimals: 1
                    look: panel.tone
                    onEdited: v => panel.gain = v
                }
            }
            RowDivider { look: panel.tone }
            Item {
                width: parent.width; height: 46
                ValueSlider {
                    objectName: panel.dark ? "darkSlider" : "lightSlider"
                    x: 12; width: parent.width - 24; anchors.verticalCenter: parent.verticalCenter
                    value: panel.duck; minimum: 0; maximum: 0.8; step: 0.05; scale: 100; unit: "%"
                    look: panel.tone
                    onEdited: v => panel.duck = v
                }
            }
        }
        SettingsGroup {
            title: "Tiles and chips"
            look: panel.tone
            Item {
                width: parent.width; height: 150
                Row {
                    x: 12; y: 12; spacing: 14
                    Repeater {
                        model: ["Frosted", "Solid", "Tinted"]
                        delegate: ChoiceTile {
                            required property int index
                            required property string modelData
                            title: modelData; previewWidth: 110; previewHeight: 70
                            isSelected: panel.tile === index
                            badge: index === 2 ? "New" : ""
                            look: panel.tone
                            onSelect: panel.tile = index
                            Rectangle {
                                anchors.fill: parent; anchors.margins: 10; radius: 5
                                color: Toolkit.withOpacity(panel.tone.primary, 0.08 + index * 0.05)
                            }
                        }
                    }
                }
                Row {
                    x: 12; y: 114; spacing: 8
                    Repeater {
                        model: ["Flat", "More bass", "Voice", "Bright"]
                        delegate: PresetChip {
                            required property int index
                            required property string modelData
                            title: modelData; isSelected: panel.chip === index; look: panel.tone
                            onSelect: panel.chip = index
                        }
                    }
                }
            }
        }
        Column {
            x: 4; width: parent.width - 8; spacing: 6
            Note { symbol: "info"; text: "A note under the groups: a symbol and a line of text."; look: panel.tone }
            Note { symbol: "lightbulb"; text: "A longer note wraps onto a second line and keeps its symbol beside the first one, where the eye starts reading."; look: panel.tone }
        }
    }
}
}
)";

} // namespace

TEST_F(SettingsControlsTest, GalleryOfEverySharedControlWithATypedNumberBeingEdited) {
    // The gallery's text holds a character outside ASCII (the ellipsis in a button), so its bytes
    // are read as UTF-8.
    ASSERT_TRUE(harness.load(withImports(QString::fromUtf8(gallery))));
    activate();
    // Edit the lower slider's number in the light look and type over it.
    QQuickItem* number = harness.item("lightSlider")->findChild<QQuickItem*>("valueSliderNumber");
    // The lookup starts at lightSlider because the gallery holds six value sliders, three in each
    // panel, and each has a number item of this same name. Searching the whole scene could return
    // another slider's number. The check comes before the pointer is first used.
    ASSERT_NE(number, nullptr);
    click(harness.rectOf(number).center().toPoint());
    ASSERT_TRUE(number->property("editing").toBool());
    // No Return follows, so the number is still being edited when the picture is taken.
    typeText("55");
    harness.settle();
    const QImage image = harness.shoot("settings-controls-gallery");
    // Taking the picture must not end the edit, or it would show the slider at rest instead of the
    // open field.
    EXPECT_TRUE(number->property("editing").toBool());
    // Two panels of 580 stand side by side in a Row without spacing: 2 × 580 = 1160.
    EXPECT_EQ(image.width(), 1160);
}

TEST_F(SettingsControlsTest, TypedNumberCommitsOnReturnAndAPressOnTheSliderCommitsBeforeMovingIt) {
    // The snippet notes each edited value in `written`, in order, and then feeds it back through
    // `level`, as a real owner of the value would. That lets the test check how many commits
    // happened and which came first. `written` is assigned a new array each time, because changing
    // an array in place would not notify the property.
    ASSERT_TRUE(harness.load(withImports(R"(
Rectangle {
    width: 420; height: 60
    property real level: 0.4
    property var written: []
    ValueSlider {
        objectName: "slider"
        x: 20; y: 20; width: 380
        value: parent.level; minimum: 0; maximum: 1; step: 0.05; scale: 100; unit: "%"
        onEdited: v => { parent.written = parent.written.concat([v]); parent.level = v }
    }
})")));
    activate();
    QQuickItem* root = harness.root();
    QQuickItem* number = item("valueSliderNumber");
    QQuickItem* track = item("valueSliderTrack");
    // Reads the property afresh on each call, so a result reflects the edits made up to that
    // moment.
    const auto written = [&] {
        QList<double> values;
        for (const QVariant& v : root->property("written").toList())
            values.append(v.toDouble());
        return values;
    };

    click(harness.rectOf(number).center().toPoint());
    ASSERT_TRUE(number->property("editing").toBool());
    // The field opens with the value times the scale and without the unit: 0.4 × 100 gives "40".
    EXPECT_EQ(item("numberField")->property("text").toString(), "40");
    // The digits replace the 40 that was there; if they were added to it, the commit below could
    // not be 55 / 100 = 0.55.
    typeText("55");
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    harness.settle();
    EXPECT_FALSE(number->property("editing").toBool());
    // Exactly one entry: Return commits once, and closing the field afterwards does not commit
    // again.
    EXPECT_EQ(written(), QList<double>{0.55});

    // Escape drops what was typed.
    click(harness.rectOf(number).center().toPoint());
    typeText("12");
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(number->property("editing").toBool());
    EXPECT_EQ(written(), QList<double>{0.55});

    // Typed 33, then a press a quarter along the slider: the typed value first, then the slider's.
    click(harness.rectOf(number).center().toPoint());
    // 33 is chosen because it lies between two steps of the slider (30 and 35), so a snapped
    // commit would show.
    typeText("33");
    const QRectF t = harness.rectOf(track);
    // The press aims at a quarter of the knob's travel, which starts 7 px inside the track at each
    // end, hence the width less 14. Rounding to whole pixels moves the point by at most half a
    // pixel; on a travel of 300 px that is under 0.002, far less than half a step (0.025), so
    // snapping still lands on 0.25. Press and release share the point, so nothing is dragged.
    QTest::mousePress(&harness.window(), Qt::LeftButton, {},
                      QPointF(t.left() + 7 + (t.width() - 14) * 0.25, t.center().y()).toPoint());
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {},
                        QPointF(t.left() + 7 + (t.width() - 14) * 0.25, t.center().y()).toPoint());
    harness.settle();
    const QList<double> values = written();
    // The three entries are 0.55 from Return, 0.33 from the interrupted edit and 0.25 from the
    // press; the escaped 12 is not among them. The size is asserted because the next lines index
    // into the list.
    ASSERT_EQ(values.size(), 3);
    EXPECT_DOUBLE_EQ(values[1], 0.33); // not snapped
    // The tolerance leaves room for floating-point rounding when the value is put onto a step.
    EXPECT_NEAR(values[2], 0.25, 1e-9);
    EXPECT_FALSE(number->property("editing").toBool());
}
