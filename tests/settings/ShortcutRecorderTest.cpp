// The shortcut recorder: key events to stored shortcuts, what it refuses (with a beep), the
// global shortcuts paused while it records and back on every way out, and what it shows.
// Keys are pressed into an offscreen window, so the event filter is what the test drives.
#include "settings/ShortcutRecorder.hpp"
#include "features/Preset.hpp"
#include "platform/hotkeys/KeyTable.hpp"
#include "settings/SettingsToolkit.hpp"

#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <linux/input-event-codes.h>

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;
using platform::FakeHotKeyRegistrar;
using platform::HotKeyRegistrar;
using platform::KeyTable;
using shortcutrecorder::Outcome;

namespace {

// Counts instead of sounding, so a test can tell a refused key, which beeps, from an ignored one,
// which does not.
struct FakeBeeper final : Beeper {
    int beeps = 0;
    void beep() override { ++beeps; }
};

// The table's masks under the names their keys have here. One case below spells ctrl | super as
// 0x1100, which pins the stored bits themselves: changing them would change the meaning of
// shortcuts already saved.
constexpr quint32 ctrl = KeyTable::control, alt = KeyTable::option, shift = KeyTable::shift,
                  super = KeyTable::command;

// One key event and what should come of it. The key code, mask and label are compared only when
// the outcome is store, so the other cases leave them out.
struct KeyCase {
    const char* name;
    int qtKey;
    quint32 scanCode; // X keycode; 0 for a synthetic event
    Qt::KeyboardModifiers modifiers;
    Outcome outcome;
    quint32 keyCode = 0;
    quint32 mask = 0;
    const char* label = "";
};

TEST(ShortcutRecorderKeys, KeyEventsBecomeStoredShortcutsOrAreRefused) {
    // X keycodes lie a fixed distance above the kernel's evdev codes: KEY_S is 31, which makes 39
    // with the usual offset of 8.
    const auto x = [](int evdev) { return quint32(evdev) + KeyTable::evdevToXKeycode; };
    const Qt::KeyboardModifiers none;
    // Ctrl or Alt makes a key storable; Super does not, alone or with Shift. Function keys are
    // looser: F5 needs only Shift and F13 needs nothing. Backspace and Delete clear, and Escape
    // cancels, when bare or with Shift, but with Ctrl they are keys like any other. A scan code
    // other than 0 decides the key by itself: 39 gives S although Qt reports ß, and the unknown
    // 300 is refused although Qt reports A. The keypad modifier tells Num 5 (87) from the digit
    // row.
    const KeyCase cases[] = {
        {"Ctrl+Alt+K", Qt::Key_K, 0, Qt::ControlModifier | Qt::AltModifier, Outcome::store, 40, ctrl | alt,
         "K"},
        {"Ctrl+Super+K", Qt::Key_K, 0, Qt::ControlModifier | Qt::MetaModifier, Outcome::store, 40, 0x1100,
         "K"},
        {"Super+K", Qt::Key_K, 0, Qt::MetaModifier, Outcome::refuse},
        {"Shift+Super+K", Qt::Key_K, 0, Qt::ShiftModifier | Qt::MetaModifier, Outcome::refuse},
        {"K alone", Qt::Key_K, 0, none, Outcome::refuse},
        // The label is the key's, not what Alt makes it type.
        {"Alt+S by scan code", Qt::Key_ssharp, x(KEY_S), Qt::AltModifier, Outcome::store, 1, alt, "S"},
        {"Shift+Ctrl+1 typing !", Qt::Key_Exclam, x(KEY_1), Qt::ShiftModifier | Qt::ControlModifier,
         Outcome::store, 18, shift | ctrl, "1"},
        {"Ctrl+7", Qt::Key_7, 0, Qt::ControlModifier, Outcome::store, 26, ctrl, "7"},
        {"F5 alone", Qt::Key_F5, 0, none, Outcome::refuse},
        {"Shift+F5", Qt::Key_F5, 0, Qt::ShiftModifier, Outcome::store, 96, shift, "F5"},
        {"F13 alone", Qt::Key_F13, 0, none, Outcome::store, 105, 0, "F13"},
        {"Ctrl+Alt+Up", Qt::Key_Up, 0, Qt::ControlModifier | Qt::AltModifier, Outcome::store, 126, ctrl | alt,
         "↑"},
        {"Alt+Left", Qt::Key_Left, x(KEY_LEFT), Qt::AltModifier, Outcome::store, 123, alt, "←"},
        {"Ctrl+Return", Qt::Key_Return, 0, Qt::ControlModifier, Outcome::store, 36, ctrl, "↩"},
        {"Alt+Space", Qt::Key_Space, 0, Qt::AltModifier, Outcome::store, 49, alt, "Space"},
        {"Ctrl+Shift+Tab (Backtab)", Qt::Key_Backtab, 0, Qt::ControlModifier | Qt::ShiftModifier,
         Outcome::store, 48, ctrl | shift, "⇥"},
        {"Ctrl+Num 5", Qt::Key_5, 0, Qt::ControlModifier | Qt::KeypadModifier, Outcome::store, 87, ctrl,
         "Num 5"},
        {"Backspace", Qt::Key_Backspace, 0, none, Outcome::clear},
        {"Shift+Backspace", Qt::Key_Backspace, 0, Qt::ShiftModifier, Outcome::clear},
        {"Delete", Qt::Key_Delete, x(KEY_DELETE), none, Outcome::clear},
        {"Ctrl+Backspace", Qt::Key_Backspace, 0, Qt::ControlModifier, Outcome::store, 51, ctrl, "⌫"},
        {"Super+Delete", Qt::Key_Delete, 0, Qt::MetaModifier, Outcome::refuse},
        {"Escape", Qt::Key_Escape, 0, none, Outcome::cancel},
        {"Shift+Escape", Qt::Key_Escape, 0, Qt::ShiftModifier, Outcome::cancel},
        {"Ctrl+Alt+Escape", Qt::Key_Escape, 0, Qt::ControlModifier | Qt::AltModifier, Outcome::store, 53,
         ctrl | alt, "⎋"},
        {"Shift on its own", Qt::Key_Shift, x(KEY_LEFTSHIFT), Qt::ShiftModifier, Outcome::ignore},
        {"Ctrl on its own", Qt::Key_Control, 0, Qt::ControlModifier, Outcome::ignore},
        {"Ctrl+Print (no stored code)", Qt::Key_Print, 0, Qt::ControlModifier, Outcome::refuse},
        {"an unknown scan code", Qt::Key_A, 300, Qt::ControlModifier, Outcome::refuse},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes through the same two steps as a real event, first finding the key and then judging
        // it with its modifiers, but needs no window or recorder.
        const auto step = shortcutrecorder::step(shortcutrecorder::keyOf(c.qtKey, c.scanCode, c.modifiers),
                                                 KeyTable::modifiers(c.modifiers));
        EXPECT_EQ(step.outcome, c.outcome);
        // The other outcomes have no shortcut to compare.
        if (c.outcome != Outcome::store) continue;
        EXPECT_EQ(step.shortcut.keyCode, c.keyCode);
        EXPECT_EQ(step.shortcut.modifiers, c.mask);
        EXPECT_EQ(step.shortcut.key, QString::fromUtf8(c.label));
    }
}

TEST(ShortcutRecorderKeys, FailureHelpByStatus) {
    // Only a combination held by another app gets a text of its own; the general text serves the
    // rest, including a refusal by the desktop in a later test.
    EXPECT_EQ(shortcutrecorder::failureHelp(platform::HotKeyRegistrar::inUse),
              "Another app is using this shortcut. Click to choose a different one.");
    EXPECT_EQ(shortcutrecorder::failureHelp(platform::HotKeyRegistrar::unavailable),
              "This shortcut isn't working. Click to choose a different one.");
}

// A recorder for "louder" in an offscreen window that has its own Ctrl+W, with the live
// shortcuts on a fake registrar.
struct ShortcutRecorderTest : ::testing::Test {
    // Order matters at the end of a test: the recorder goes first, then the window it listens to,
    // then the live shortcuts, and the platform they all read from goes last.
    test::TestPlatform platform;
    FakeBeeper beeper;
    ScopedBeeper installedBeeper{beeper};
    // Not owned: hotKeys holds the registrar after SetUp(), so this pointer is valid only as long
    // as hotKeys lives.
    FakeHotKeyRegistrar* registrar = nullptr;
    std::unique_ptr<HotKeys> hotKeys;
    test::ViewHarness harness{platform.defaults, platform.services()};
    QQuickItem* root = nullptr;
    std::unique_ptr<ShortcutRecorder> recorder = std::make_unique<ShortcutRecorder>(platform.defaults);

    void SetUp() override {
        auto fake = std::make_unique<FakeHotKeyRegistrar>();
        // Taken before the move below, which leaves `fake` empty.
        registrar = fake.get();
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, platform.workspace, [](const HotKeys::Target&) {}, std::move(fake));
        hotKeys->setEnabled(true);
        hotKeys->registerHotKeys();
        // Four shortcuts have a combination by default. The later tests count from this number: 3
        // after one is cleared, 0 while recording.
        ASSERT_EQ(registrar->registered().size(), 4u);

        SettingsToolkit::prepareEngine(harness.engine(), platform.defaults, platform.services());
        // The scene shows where a key ends up. `closes` counts each Ctrl+W that reaches the
        // window's own shortcut, and `presses` counts keys that reach the focused item. A key the
        // recorder consumes raises neither.
        root = harness.load(test::ViewHarness::withImports(R"(
Item {
    property int closes: 0
    Shortcut { sequence: "Ctrl+W"; onActivated: closes++ }
    Item { objectName: "keys"; focus: true; property int presses: 0; Keys.onPressed: presses++ }
})"),
                            {}, QSize(200, 100));
        ASSERT_NE(root, nullptr);
        harness.window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
        recorder->setAction("louder");
    }
    // Sent to the window and not to the recorder, so a key that is not consumed goes on to the
    // scene as it would in use.
    void key(int qtKey, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&harness.window(), Qt::Key(qtKey), modifiers);
    }
    // Reads the store, not the recorder, so it shows what was really saved; nullopt means no
    // shortcut.
    std::optional<HotKeys::Shortcut> stored(HotKeys::Action action = HotKeys::Action::louder) {
        return HotKeys::shortcut(platform.defaults, HotKeys::Target::action(action));
    }
    // Asks both sides: the registrar must hold nothing, and HotKeys must know that it is paused
    // and not merely empty.
    bool paused() const { return registrar->registered().empty() && hotKeys->isPaused(); }
};

TEST_F(ShortcutRecorderTest, ARecordedCombinationIsStoredAndTheShortcutsComeBack) {
    // The default for louder, with its modifiers in the order they are always shown here: Ctrl,
    // Alt, Super, then the key.
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Alt", "Super", "↑"}));
    recorder->startRecording();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(paused());

    // Refused combinations beep and keep it recording; a modifier alone says nothing.
    key(Qt::Key_K, Qt::MetaModifier);
    key(Qt::Key_F5);
    key(Qt::Key_Control, Qt::ControlModifier);
    // One beep each for Super+K and the bare F5; Ctrl pressed by itself is ignored in silence.
    EXPECT_EQ(beeper.beeps, 2);
    EXPECT_TRUE(recorder->isRecording());

    key(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->isMonitoring());
    // Key code 40 is K, and 0x1100 is Ctrl with Super.
    EXPECT_EQ(stored(), (HotKeys::Shortcut{40, 0x1100, "K"}));
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Super", "K"}));
    EXPECT_EQ(recorder->accessibleValue(), "Ctrl Super K");
    EXPECT_EQ(recorder->toolTip(), "Click to change");
    // Resumed, with the new one registered.
    EXPECT_FALSE(hotKeys->isPaused());
    // Still four: the new combination took the place of the old one for louder.
    EXPECT_EQ(registrar->registered().size(), 4u);
    // The refused keys, the lone modifier and the stored combination were all consumed, so the
    // focused item saw none of them.
    EXPECT_EQ(root->findChild<QQuickItem*>("keys")->property("presses").toInt(), 0);
}

TEST_F(ShortcutRecorderTest, CtrlWIsConsumedWhileRecordingAndReachesTheWindowOtherwise) {
    recorder->startRecording();
    key(Qt::Key_W, Qt::ControlModifier);
    // A window shortcut would normally take Ctrl+W before the focused item does, so the recorder
    // has to catch the key ahead of both.
    EXPECT_EQ(root->property("closes").toInt(), 0);
    EXPECT_EQ(root->findChild<QQuickItem*>("keys")->property("presses").toInt(), 0);
    EXPECT_EQ(stored(), (HotKeys::Shortcut{13, ctrl, "W"}));
    // The recording ended with the first Ctrl+W, so the same keys now pass through and the
    // window's shortcut fires.
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(root->property("closes").toInt(), 1);

    // A refused combination is consumed too.
    const int presses = root->findChild<QQuickItem*>("keys")->property("presses").toInt();
    recorder->startRecording();
    key(Qt::Key_W, Qt::MetaModifier);
    EXPECT_EQ(beeper.beeps, 1);
    // Compared with the count from before the recording, because the Ctrl+W pressed outside it was
    // free to reach the scene.
    EXPECT_EQ(root->findChild<QQuickItem*>("keys")->property("presses").toInt(), presses);
}

TEST_F(ShortcutRecorderTest, DeleteClearsEscapeCancelsOnlyWithoutCtrlAltOrSuper) {
    recorder->startRecording();
    key(Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    // Cancelling leaves the stored shortcut as it was, here still the default.
    EXPECT_EQ(stored(), HotKeys::defaultShortcut(HotKeys::Action::louder));

    recorder->startRecording();
    key(Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    // Cleared is not the same as never set: the store now says there is none, and the default does
    // not come back.
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(recorder->hasShortcut());
    EXPECT_EQ(recorder->accessibleValue(), "None");
    // Louder no longer takes part, which leaves three of the four.
    EXPECT_EQ(registrar->registered().size(), 3u);

    recorder->startRecording();
    key(Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
    // With Ctrl and Alt held, Escape is recorded as a key of its own (53) instead of cancelling.
    EXPECT_EQ(stored(), (HotKeys::Shortcut{53, ctrl | alt, "⎋"}));
}

TEST_F(ShortcutRecorderTest, AnotherTargetsCombinationMovesHere) {
    recorder->startRecording();
    key(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier); // mute's
    // Ctrl+Alt+Super+M is the default for mute. Recording it is not refused: louder takes it and
    // mute is left without one, so no combination belongs to two targets.
    EXPECT_EQ(stored(), HotKeys::defaultShortcut(HotKeys::Action::mute));
    EXPECT_EQ(stored(HotKeys::Action::mute), std::nullopt);
}

TEST_F(ShortcutRecorderTest, EveryWayOutResumesTheShortcuts) {
    // The exits hold this variable by reference, so each pass can point it at the `second`
    // recorder made for that pass.
    ShortcutRecorder* other = nullptr;
    const std::pair<const char*, std::function<void()>> exits[] = {
        {"a left press", [&] { QTest::mousePress(&harness.window(), Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"stopRecording", [&] { recorder->stopRecording(); }},
        {"another recorder starting", [&] { other->startRecording(); }},
        {"the window losing the keyboard",
         [&] {
             // Takes the activation away from the harness window and is destroyed when the exit
             // returns, which is why each pass starts by activating the harness window again.
             QWindow elsewhere;
             elsewhere.resize(50, 50);
             elsewhere.show();
             elsewhere.requestActivate();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
         }},
        {"the recorder going", [&] { recorder.reset(); }},
    };
    for (const auto& [name, leave] : exits) {
        SCOPED_TRACE(name);
        harness.window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
        // Only an earlier pass that destroyed the recorder leaves it empty; the check keeps the
        // table free to be put in another order.
        if (!recorder) recorder = std::make_unique<ShortcutRecorder>(platform.defaults);
        recorder->setAction("louder");
        ShortcutRecorder second{platform.defaults};
        second.setAction("mute");
        other = &second;
        recorder->startRecording();
        // Makes sure the pause was in force, or the checks after leaving would pass without
        // proving anything.
        ASSERT_TRUE(paused());
        leave();
        if (recorder) {
            EXPECT_FALSE(recorder->isRecording());
            EXPECT_FALSE(recorder->isMonitoring());
        }
        // When the other recorder has taken over, the shortcuts rightly stay paused for it, so the
        // resumed state is checked only if nobody is recording.
        if (!second.isRecording()) {
            EXPECT_FALSE(hotKeys->isPaused());
            EXPECT_EQ(registrar->registered().size(), 4u);
        }
        // Ends the recording that was handed over; where `second` never started, this must change
        // nothing. Either way all four are registered again.
        second.stopRecording();
        EXPECT_EQ(registrar->registered().size(), 4u);
        EXPECT_EQ(stored(), HotKeys::defaultShortcut(HotKeys::Action::louder));
    }
    // Leaving without a key is not a refusal, so none of the exits beeps.
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(ShortcutRecorderTest, AFailedRegistrationShowsTheWarningWithItsText) {
    // Marks louder's default as held by someone else. SetUp() has already registered it, so the
    // shortcuts are switched off and on again to make the registrar answer anew.
    registrar->takenElsewhere.insert({126, ctrl | alt | super}); // louder's
    hotKeys->setEnabled(false);
    hotKeys->registerHotKeys();
    hotKeys->setEnabled(true);
    hotKeys->registerHotKeys();
    // The recorder learns of the failure in this pass.
    platform.runPending();
    EXPECT_TRUE(recorder->hasFailure());
    EXPECT_EQ(recorder->toolTip(), "Another app is using this shortcut. Click to choose a different one.");
    // The key caps joined by spaces, then a full stop and the same text as the tool tip, so a
    // screen reader gets the warning too.
    EXPECT_EQ(recorder->accessibleValue(),
              "Ctrl Alt Super ↑. Another app is using this shortcut. Click to choose a different one.");
    EXPECT_EQ(recorder->accessibleName(), "Turn the app in front up shortcut");

    // A new combination registers; the warning goes with the failure.
    recorder->startRecording();
    // Ctrl+Alt+L is not in takenElsewhere, so this registration succeeds.
    key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    platform.runPending();
    EXPECT_FALSE(recorder->hasFailure());
    EXPECT_EQ(recorder->toolTip(), "Click to change");
}

TEST_F(ShortcutRecorderTest, TheKeysTheDesktopReportsShowUntilTheNextPass) {
    // The number the registrar's answers use for louder; with another number they would concern a
    // different shortcut.
    constexpr quint32 louderNumber = 2;
    // The desktop may bind other keys than those asked for. The text it reports is split at the
    // plus sign and shown in place of the stored combination.
    registrar->answer({{louderNumber, HotKeyRegistrar::noError, "Ctrl+F1"}});
    platform.runPending();
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "F1"}));
    EXPECT_TRUE(recorder->isSetByDesktop());
    EXPECT_EQ(recorder->toolTip(), "Set in your desktop's settings, where you can change it.");
    EXPECT_EQ(recorder->accessibleValue(), "Ctrl F1. Set in your desktop's settings.");

    // Refused by the desktop: marked as not working, with the stored keys.
    registrar->answer({{louderNumber, HotKeyRegistrar::refused, {}}});
    platform.runPending();
    EXPECT_TRUE(recorder->hasFailure());
    EXPECT_FALSE(recorder->isSetByDesktop());
    // With no keys reported, the caps return to the stored combination.
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Alt", "Super", "↑"}));
    EXPECT_EQ(recorder->toolTip(), "This shortcut isn't working. Click to choose a different one.");

    // The report is still undelivered when a new combination is recorded. It belongs to the
    // earlier registration, so Alt+F2 must not show once the pass has run.
    registrar->answer({{louderNumber, HotKeyRegistrar::noError, "Alt+F2"}});
    recorder->startRecording();
    key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    platform.runPending();
    EXPECT_FALSE(recorder->isSetByDesktop());
    EXPECT_FALSE(recorder->hasFailure());
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Alt", "L"}));
}

TEST_F(ShortcutRecorderTest, ItFollowsTheStoreAndRecordsForAPreset) {
    // Written straight to the store, as another part of the program would do it; the recorder
    // shows it after the next pass.
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{40, ctrl | alt, "K"},
                         HotKeys::Target::action(HotKeys::Action::louder));
    platform.runPending();
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Alt", "K"}));
    // Another label for the same combination is no change.
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{40, ctrl | alt, "k?"},
                         HotKeys::Target::action(HotKeys::Action::louder));
    platform.runPending();
    EXPECT_EQ(recorder->keyCaps(), (QStringList{"Ctrl", "Alt", "K"}));

    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    ShortcutRecorder preset{platform.defaults};
    // Empties the action first, so that the recorder's target is the preset and not one of the
    // fixed actions.
    preset.setAction("");
    preset.setPresetId(id);
    preset.setTitle("Evening");
    EXPECT_EQ(preset.presetId(), id);
    EXPECT_EQ(preset.accessibleName(), "Evening shortcut");
    // A preset has no default shortcut, unlike the actions.
    EXPECT_FALSE(preset.hasShortcut());
    preset.startRecording();
    key(Qt::Key_F13);
    // Saved under the preset's own target, with a mask of 0 because F13 needs no modifier.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, HotKeys::Target::preset(*uuidFromText(id))),
              (HotKeys::Shortcut{105, 0, "F13"}));
    EXPECT_EQ(preset.keyCaps(), QStringList{"F13"});

    // Without a live HotKeys it still records, and nothing is paused.
    hotKeys.reset();
    preset.startRecording();
    key(Qt::Key_Backspace);
    // Backspace still clears the stored F13, so recording depends only on the store and the
    // window's keys.
    EXPECT_FALSE(preset.hasShortcut());
}

} // namespace
