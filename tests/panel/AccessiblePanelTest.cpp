// What a screen reader is told of the panel in its main states: every text and control by
// name and role, each control read as one element, and the state's own texts and controls
// among them.
#include "PanelViewFixture.hpp"
#include "audio/AudioPermission.hpp"

#include "support/AccessibleTree.hpp"
#include "support/Helpers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace mufflin {
namespace {

using test::AccessibleTree;
using test::isolated;
using test::SceneBuilder;
using ::testing::IsEmpty;

// Runs one parameterised test over a table of panel states. A row's first hook changes the scene,
// the panel is started and shown, the second hook changes the live model or view, and once things
// settle the accessible tree is read from the window. A fault in that tree fails the row, and so
// does an expected role and name it lacks. Accessibility is switched on before the base fixture
// sets up and off at teardown, where the shared permission is also put back.
struct PanelState {
    const char* name;
    // Changes the scene before the start, then the model or the view after it.
    std::function<void(SceneBuilder&)> before;
    // Either hook may be null, so the test looks before it calls: calling an empty std::function
    // throws.
    std::function<void(test::PanelViewFixture&)> after;
    // Pairs that must be present, in no particular order. Further elements in the tree do not fail
    // the row.
    QList<std::pair<QAccessible::Role, QString>> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name.
void PrintTo(const PanelState& state, std::ostream* os) {
    *os << state.name;
}

struct AccessiblePanelTest : test::PanelViewFixture, ::testing::WithParamInterface<PanelState> {
    void SetUp() override {
        AccessibleTree::activate();
        PanelViewFixture::SetUp();
    }
    void TearDown() override {
        // The permission object is shared by the whole process, so the row that sets it to missing
        // would otherwise change what later tests see.
        AudioPermission::shared().setState(AudioPermission::State::allowed);
        AccessibleTree::deactivate();
    }
};

TEST_P(AccessiblePanelTest, ReadsEveryTextAndControlByName) {
    const PanelState& state = GetParam();
    if (state.before) state.before(scene);
    start();
    show(true);
    if (state.after) state.after(*this);
    settle();
    const AccessibleTree tree(harness.window());
    EXPECT_THAT(tree.faults(), IsEmpty());
    EXPECT_TRUE(tree.has(QAccessible::StaticText, "Mufflin"));
    for (const auto& [role, name] : state.expected)
        EXPECT_TRUE(tree.has(role, name))
            << AccessibleTree::roleName(role).toStdString() << " \"" << name.toStdString() << "\"\n"
            << tree.dump();
}

const PanelState states[] = {
    {"CardsWithAPresetAndTheFirstTip",
     nullptr,
     [](test::PanelViewFixture& panel) {
         // The preset is given no name and is expected under "Preset 1". Tip index 0 brings up the
         // first tip and its Next button.
         panel.vc().makePreset();
         panel.platform.defaults.set("panelTip", 0);
     },
     {{QAccessible::ButtonMenu, isolated("Internal Speakers")},
      {QAccessible::Button, "Preset 1"},
      {QAccessible::StaticText, "System volume"},
      {QAccessible::Slider, "System volume"},
      {QAccessible::StaticText, isolated("Music Player")},
      {QAccessible::StaticText, "Playing"},
      {QAccessible::Slider, "Music Player"},
      {QAccessible::StaticText, "50%"},
      {QAccessible::Button, "Mute " + isolated("Music Player")},
      {QAccessible::StaticText, "Each app has its own volume"},
      {QAccessible::Button, "Next"},
      {QAccessible::Button, "Settings…"},
      {QAccessible::Button, "Keep Mufflin open"}}},
    {"MixerWithAQuietAppAndThePermissionMissing",
     [](SceneBuilder& scene) { scene.saved("popoverLayout", "mixer").silence({733}); },
     [](test::PanelViewFixture&) { AudioPermission::shared().setState(AudioPermission::State::missing); },
     {{QAccessible::StaticText, "System"},
      {QAccessible::Slider, "System volume"},
      {QAccessible::StaticText, "Muted"},
      {QAccessible::Button, "Unmute " + isolated("Space Game")},
      {QAccessible::StaticText, "Quiet apps"},
      {QAccessible::Button, "Video Calls"},
      {QAccessible::StaticText, "Allow Mufflin to record system audio to change volumes."},
      {QAccessible::Button, "Check Again"}}},
    {"NothingPlaying",
     [](SceneBuilder& scene) { scene.silenceAll(); },
     nullptr,
     {{QAccessible::StaticText, "Nothing is playing"},
      {QAccessible::StaticText, "Quiet apps"},
      {QAccessible::Button, "Music Player"}}},
    {"AskingBeforeQuitting",
     nullptr,
     [](test::PanelViewFixture& panel) {
         // A failed ASSERT leaves only this lambda. The test still goes on to read the tree and
         // reports the missing texts too.
         ASSERT_TRUE(AccessibleTree::press(panel.harness.window(), QAccessible::Button, "Quit Mufflin"));
     },
     {{QAccessible::StaticText, "Quit? Apps go back to full volume"},
      {QAccessible::Button, "Cancel"},
      {QAccessible::Button, "Quit"}}},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(States, AccessiblePanelTest, ::testing::ValuesIn(states),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mufflin
