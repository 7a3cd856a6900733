/*
 * Runs HotKeys against a fake registrar and checks which key combinations end up held, what a
 * press delivers, and when notices go out. The fixture builds one enabled HotKeys per test and
 * collects presses and notices in vectors. Tests change a setting or the registrar's behaviour and
 * then call registerHotKeys, the pass that brings the registrar into line with the wanted
 * shortcuts. Failures and triggers are compared as whole maps, and the notice counts show that a
 * notice follows a change in a map, not each pass.
 */
#include "model/HotKeys.hpp"

#include "platform/NotificationCenter.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

using namespace mufflin;
using platform::FakeHotKeyRegistrar;
using platform::HotKeyRegistrar;
using Shortcut = HotKeys::Shortcut;
using Target = HotKeys::Target;
using Action = HotKeys::Action;
using Held = FakeHotKeyRegistrar::Held;

namespace {

constexpr quint32 builtInModifiers = HotKeys::control | HotKeys::option | HotKeys::command;
const QUuid registeredPresetA = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000A"));
const QUuid registeredPresetB = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000B"));

// Only the pid is filled in, because the tests later name an application by pid alone, as in
// terminate(300).
platform::RunningApplication app(qint32 pid) {
    platform::RunningApplication running;
    running.pid = pid;
    return running;
}

// Each entry is key code, modifiers and the number it is registered under. The tests compare whole
// vectors, so the order counts as well. Presses and desktop answers are matched by these numbers:
// 1 is openPanel and 4 is mute.
const std::vector<Held> builtIns{{1, builtInModifiers, 1},
                                 {126, builtInModifiers, 2},
                                 {125, builtInModifiers, 3},
                                 {46, builtInModifiers, 4}};

struct HotKeysRegistrationTest : ::testing::Test {
    test::TestPlatform platform;
    // Not owned: the object belongs to hotKeys once the constructor has moved it in, so this
    // pointer must not be used after hotKeys is reset.
    FakeHotKeyRegistrar* registrar = nullptr;
    std::unique_ptr<HotKeys> hotKeys;
    std::vector<Target> pressed;
    // Each failedDidChange with the failures it announced, and each triggersDidChange with
    // the triggers.
    std::vector<QHash<Target, qint32>> failureNotices;
    std::vector<QHash<Target, QString>> triggerNotices;
    // Declared last and therefore destroyed first, while hotKeys and the vectors used by the
    // observer lambdas still exist.
    QObject context;

    HotKeysRegistrationTest() {
        auto fake = std::make_unique<FakeHotKeyRegistrar>();
        // The raw pointer has to be taken before the move below, which leaves fake empty.
        registrar = fake.get();
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, platform.workspace,
            [this](const Target& target) { pressed.push_back(target); }, std::move(fake));
        hotKeys->setEnabled(true);
        // Observers are attached only after construction and enabling, so the notice counts start
        // from zero with the test's own steps.
        auto& center = platform::NotificationCenter::defaultCenter();
        center.observe(HotKeys::triggersDidChange, &context,
                       [this](HotKeys*) { triggerNotices.push_back(hotKeys->triggers()); });
        center.observe(HotKeys::failedDidChange, &context, [this](HotKeys* sender) {
            EXPECT_EQ(sender, hotKeys.get());
            failureNotices.push_back(hotKeys->failed());
        });
    }
};

} // namespace

TEST_F(HotKeysRegistrationTest, AFreshInstallRegistersTheBuiltInShortcutsAndTheirPressesReachTheHandler) {
    EXPECT_EQ(HotKeys::current(), hotKeys.get());
    hotKeys->registerHotKeys();
    EXPECT_EQ(registrar->registered(), builtIns);
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_TRUE(failureNotices.empty());

    // Pressed in the reverse of registration order, so the expected list proves that presses
    // arrive in the order they happen. The third press shares key 1 but lacks two modifiers, and
    // must add nothing.
    registrar->press(46, builtInModifiers);
    registrar->press(1, builtInModifiers);
    registrar->press(1, HotKeys::control); // not a shortcut
    EXPECT_EQ(pressed, (std::vector{Target::action(Action::mute), Target::action(Action::openPanel)}));

    hotKeys.reset();
    EXPECT_EQ(HotKeys::current(), nullptr);
}

TEST_F(HotKeysRegistrationTest, APassWithNothingChangedRegistersAndPostsNothing) {
    // One combination fails on purpose: the unchanged call counts below then also show that a
    // standing failure is not retried by a mere extra pass.
    registrar->takenElsewhere.insert({46, builtInModifiers});
    hotKeys->registerHotKeys();
    ASSERT_EQ(failureNotices.size(), 1u);
    const int registers = registrar->registerCalls, unregisters = registrar->unregisterCalls;

    // Another label for the same combination is no change either.
    HotKeys::setShortcut(platform.defaults, Shortcut{1, builtInModifiers, "s"},
                         Target::action(Action::openPanel));
    hotKeys->registerHotKeys();
    hotKeys->registerHotKeys();
    EXPECT_EQ(registrar->registerCalls, registers);
    EXPECT_EQ(registrar->unregisterCalls, unregisters);
    EXPECT_EQ(failureNotices.size(), 1u);
}

TEST_F(HotKeysRegistrationTest, PausingOrTurningOffUnregistersEverythingUntilUndone) {
    // Both rounds use the same HotKeys, so the second one also relies on the first having restored
    // everything.
    for (const bool pause : {true, false}) {
        hotKeys->registerHotKeys();
        ASSERT_EQ(registrar->registered().size(), 4u);
        pause ? hotKeys->setPaused(true) : hotKeys->setEnabled(false);
        hotKeys->registerHotKeys();
        EXPECT_TRUE(registrar->registered().empty()) << (pause ? "paused" : "off");
        EXPECT_TRUE(hotKeys->wantedShortcuts().isEmpty());

        pause ? hotKeys->setPaused(false) : hotKeys->setEnabled(true);
        hotKeys->registerHotKeys();
        EXPECT_EQ(registrar->registered(), builtIns);
    }
}

TEST_F(HotKeysRegistrationTest, FailuresAreKeptPerTargetAndEachChangeIsAnnouncedOnce) {
    registrar->takenElsewhere.insert({46, builtInModifiers});
    hotKeys->registerHotKeys();
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::inUse}}));
    EXPECT_EQ(hotKeys->failure(Target::action(Action::mute)), HotKeyRegistrar::inUse);
    EXPECT_EQ(hotKeys->failure(Target::action(Action::louder)), std::nullopt);
    // The one taken combination does not stop the rest: four built-ins less mute leaves three.
    EXPECT_EQ(registrar->registered().size(), 3u);
    ASSERT_EQ(failureNotices.size(), 1u);

    // Another change that fails the same way: registered again, not announced again.
    HotKeys::setShortcut(platform.defaults, Shortcut{37, HotKeys::option, "L"},
                         Target::action(Action::louder));
    hotKeys->registerHotKeys();
    EXPECT_EQ(failureNotices.size(), 1u);

    // The same target failing with another status is a change.
    registrar->failAllWith = HotKeyRegistrar::unavailable;
    HotKeys::setShortcut(platform.defaults, Shortcut{38, HotKeys::option, "J"},
                         Target::action(Action::louder));
    hotKeys->registerHotKeys();
    ASSERT_EQ(failureNotices.size(), 2u);
    EXPECT_EQ(failureNotices.back().value(Target::action(Action::mute)), HotKeyRegistrar::unavailable);
    EXPECT_EQ(failureNotices.back().size(), 4);

    // Pausing clears the failures, and that is announced too.
    hotKeys->setPaused(true);
    hotKeys->registerHotKeys();
    ASSERT_EQ(failureNotices.size(), 3u);
    EXPECT_TRUE(failureNotices.back().isEmpty());
}

TEST_F(HotKeysRegistrationTest, PresetsAreNumberedFrom1000InStoredOrderAndUnknownNumbersAreIgnored) {
    // B is stored before A although its id sorts after A's, so B getting 1000 and A getting 1001
    // shows that numbering follows stored order, not id order.
    HotKeys::setShortcut(platform.defaults, Shortcut{18, HotKeys::option, "1"},
                         Target::preset(registeredPresetB));
    HotKeys::setShortcut(platform.defaults, Shortcut{19, HotKeys::option, "2"},
                         Target::preset(registeredPresetA));
    hotKeys->registerHotKeys();
    std::vector<Held> expected = builtIns;
    expected.push_back({18, HotKeys::option, 1000});
    expected.push_back({19, HotKeys::option, 1001});
    EXPECT_EQ(registrar->registered(), expected);

    registrar->press(19, HotKeys::option);
    registrar->press(18, HotKeys::option);
    // These calls hand over a bare number instead of a combination. 1002 is one past the last
    // preset, 0 lies below the first built-in and 5 is one past the last, so pressed must stay at
    // two entries.
    registrar->onPress(1002);
    registrar->onPress(0);
    registrar->onPress(5);
    EXPECT_EQ(pressed, (std::vector{Target::preset(registeredPresetA), Target::preset(registeredPresetB)}));
}

TEST_F(HotKeysRegistrationTest, AFailedCombinationIsTriedAgainWhenAnApplicationQuits) {
    // Application 300 is running before the first pass so that its later exit can prompt the
    // retry.
    platform.workspace.launch(app(300));
    platform.runPending();
    registrar->takenElsewhere.insert({46, builtInModifiers});
    hotKeys->registerHotKeys();
    ASSERT_EQ(failureNotices.size(), 1u);

    // A launch retries nothing.
    const int registers = registrar->registerCalls;
    platform.workspace.launch(app(301));
    platform.runPending();
    EXPECT_EQ(registrar->registerCalls, registers);

    // Freeing the combination does nothing by itself. No registerHotKeys call follows, so the
    // retry comes from the termination, and the emptied failures account for the second notice.
    registrar->takenElsewhere.clear();
    platform.workspace.terminate(300);
    platform.runPending();
    EXPECT_EQ(registrar->registered(), builtIns);
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_EQ(failureNotices.size(), 2u);
}

TEST_F(HotKeysRegistrationTest, ADesktopsLaterAnswersCountUntilTheNextPass) {
    HotKeys::setShortcut(platform.defaults, Shortcut{18, HotKeys::option, "1"},
                         Target::preset(registeredPresetA));
    hotKeys->registerHotKeys();
    // Five shortcuts, four built-in and one preset, are handed over in a single commit.
    EXPECT_EQ(registrar->commits, 1);
    ASSERT_TRUE(failureNotices.empty());

    // Each answer holds a number, a status and a trigger text. Number 4 was accepted during the
    // pass, yet a later refusal still makes mute a failure. The batch changes two triggers but
    // posts one trigger notice and one failure notice.
    registrar->answer({{4, HotKeyRegistrar::refused, {}},
                       {1000, HotKeyRegistrar::noError, "Alt+F1"},
                       {1, HotKeyRegistrar::noError, "Ctrl+Alt+Meta+S"},
                       {77, HotKeyRegistrar::refused, {}}}); // no such number: ignored
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::refused}}));
    EXPECT_EQ(hotKeys->triggers(),
              (QHash<Target, QString>{{Target::preset(registeredPresetA), "Alt+F1"},
                                      {Target::action(Action::openPanel), "Ctrl+Alt+Meta+S"}}));
    EXPECT_EQ(failureNotices.size(), 1u);
    EXPECT_EQ(triggerNotices.size(), 1u);

    // Bound after all, and the same trigger again: one more notice of the failures only.
    registrar->answer({{4, HotKeyRegistrar::noError, {}}, {1, HotKeyRegistrar::noError, "Ctrl+Alt+Meta+S"}});
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_EQ(failureNotices.size(), 2u);
    EXPECT_EQ(triggerNotices.size(), 1u);

    // A pass forgets what the desktop said until it answers again.
    hotKeys->setPaused(true);
    hotKeys->registerHotKeys();
    EXPECT_TRUE(hotKeys->triggers().isEmpty());
    // Two triggers vanish in the same pass, which again makes one notice, from 1 to 2.
    EXPECT_EQ(triggerNotices.size(), 2u);
}
