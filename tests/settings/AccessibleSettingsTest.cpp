// What a screen reader is told of the settings window: on every page the heading, the
// captions and the controls by name and role, each control read as one element; and a
// reader moving through the window with the controls' own actions.
#include "audio/AudioPermission.hpp"
#include "feedback/HelpDesk.hpp"
#include "model/HotKeys.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/update/UpdateController.hpp"
#include "settings/ControlsPage.hpp"
#include "settings/GettingStarted.hpp"
#include "settings/UpdatesSection.hpp"

#include "support/AccessibleTree.hpp"
#include "support/SettingsViewFixture.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mufflin;
using test::AccessibleTree;
using ::testing::IsEmpty;

namespace {

// Builds the real objects behind the pages on top of fakes, shows a page with them as context and
// hands back what the accessibility tree then says. A test calls read to show a page, press to act
// on it, and readAgain to see what the action changed.
struct AccessibleSettingsTest : test::SettingsViewFixture {
    // Members are constructed in the order they are declared, so each one handed to another's
    // constructor stands above it: loginItems before login, updater before updates, feedback
    // before desk, and permission and login before gettingStarted.
    AudioPermission permission;
    platform::FakeLoginItems loginItems;
    platform::LaunchAtLogin login{loginItems};
    platform::UpdateController updater{platform.defaults};
    UpdatesSection updates{updater, false};
    // Nothing listens there; nothing is sent.
    Feedback feedback{QUrl(QStringLiteral("http://127.0.0.1:1"))};
    HelpDesk desk{feedback};
    GettingStarted gettingStarted{platform.defaults, permission, login};

    void SetUp() override {
        // Accessibility is on before the base fixture sets anything up, and stays on until
        // TearDown.
        AccessibleTree::activate();
        SettingsViewFixture::SetUp();
    }
    void TearDown() override { AccessibleTree::deactivate(); }
    // The window on a page as the program shows it, at the program's size.
    AccessibleTree read(const QString& page) {
        // The names in this map are what the pages look the objects up by, and each goes in as a
        // plain QObject pointer, so the fixture keeps ownership. EXPECT rather than ASSERT,
        // because a function that returns a value cannot hold an ASSERT: a page that fails to show
        // marks the test failed, and the reading goes on.
        EXPECT_TRUE(showPage(page, "light", QSize(900, 680),
                             {{"login", QVariant::fromValue<QObject*>(&login)},
                              {"updates", QVariant::fromValue<QObject*>(&updates)},
                              {"help", QVariant::fromValue<QObject*>(&desk)},
                              {"gettingStarted", QVariant::fromValue<QObject*>(&gettingStarted)}}));
        return readAgain();
    }
    // Refreshes before it builds the tree, so that the tree shows the window after the last
    // action. Tests replace the tree they hold with this one after a press.
    AccessibleTree readAgain() {
        refresh();
        return AccessibleTree(harness->window());
    }
    // Searches the window itself, not a tree read earlier, and does not refresh first. The caller
    // must refresh when the control comes from the action just before.
    bool press(QAccessible::Role role, const QString& name) {
        return AccessibleTree::press(harness->window(), role, name);
    }
};

// Where the shortcuts miss apps, the commands read as text a reader can reach, each with a
// button that copies it.
TEST_F(AccessibleSettingsTest, TheCommandsForTheDesktopsSettingsReadAsTextWithACopyButton) {
    // Set up while the test still owns it: the move into hotKeys below leaves this pointer null.
    auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
    fake->reachesOnly = platform::HotKeyRegistrar::Reach::x11Apps;
    HotKeys hotKeys(
        platform.defaults, platform.workspace, [](const HotKeys::Target&) {}, std::move(fake));
    // Called to show the page; the tree it returns is dropped, as the program's path is not set
    // yet.
    read("controls");
    // The page's singleton belongs to the QML engine, so it is fetched from there by its
    // registered type. A fixed path makes the command lines the same wherever the test binary
    // lies.
    harness->engine()
        .singletonInstance<ControlsPage*>(qmlTypeId("Mufflin.Settings", 1, 0, "ControlsPage"))
        ->setProgram("/usr/bin/mufflin");
    const AccessibleTree tree = readAgain();
    EXPECT_THAT(tree.faults(), IsEmpty());
    EXPECT_TRUE(tree.has(QAccessible::StaticText, "Work only while an X11 app is in front")) << tree.dump();
    EXPECT_TRUE(tree.has(QAccessible::StaticText, "/usr/bin/mufflin --quieter")) << tree.dump();
    EXPECT_TRUE(press(QAccessible::Button, "Copy the command to turn the app in front down"));
    // The whole clipboard is compared, so a stray prompt, quote or line break around the command
    // would fail here.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/usr/bin/mufflin --quieter");
}

TEST_F(AccessibleSettingsTest, EveryPageReadsItsHeadingCaptionsAndControlsByName) {
    make();
    // Made before the loop, so that the presets page is read with a preset on it.
    controller->makePreset();
    // One row for each page: the key that read takes, then the heading, one caption, and one
    // control by role and name. The key and the heading may differ, as "about" is headed
    // "Mufflin".
    struct Page {
        const char* page;
        const char* heading;
        const char* caption;
        QAccessible::Role role;
        const char* control;
    };
    const Page pages[] = {
        {"appearance", "Appearance",
         "The colour of the sliders and highlights. Louder, EQ and mute keep their own colours.",
         QAccessible::RadioButton, "Bubblegum"},
        {"apps", "Apps", "Where each app sits in the panel, how it plays and which output it plays on",
         QAccessible::ButtonMenu, "Placement"},
        {"controls", "Controls", "Work in any app", QAccessible::CheckBox, "Keyboard shortcuts"},
        {"breaks", "Breaks", "When nothing has played for a while, Mufflin lowers the System volume",
         QAccessible::Graphic, "After 15 min of quiet, the volume goes down to 40%"},
        {"calls", "Calls",
         "While an app uses the microphone, every other app plays at this share of its own volume",
         QAccessible::Slider, "Turn others down to"},
        {"boost", "Boost", "Everything plays louder than your computer allows", QAccessible::Slider,
         "Boost amount"},
        {"eq", "EQ", "Or turn it on for one app from the bolt on its card or strip", QAccessible::RadioButton,
         "More bass"},
        {"outputs", "Outputs",
         "Outputs with their own settings also remember each app's volume, mute and boosts",
         QAccessible::CheckBox, "App volumes for each output"},
        {"presets", "Presets", "A preset sets only the apps in it. The rest keep their levels.",
         QAccessible::EditableText, "Name"},
        {"help", "Help & Feedback", "Your Mufflin and system versions go with it", QAccessible::Button,
         "Report…"},
        {"advanced", "Advanced", "Mufflin starts with your computer, ready in the tray",
         QAccessible::CheckBox, "Open at login"},
        {"about", "Mufflin", "Turn down any app in one click", QAccessible::PageTab, "About"},
    };
    for (const Page& page : pages) {
        // The same checks run for each row, so a failure message needs the page's key to tell
        // which one failed.
        SCOPED_TRACE(page.page);
        const AccessibleTree tree = read(page.page);
        EXPECT_THAT(tree.faults(), IsEmpty());
        // Compares the whole list: a second heading on a page fails as a missing one does.
        EXPECT_EQ(tree.names(QAccessible::Heading), QStringList{page.heading});
        EXPECT_TRUE(tree.has(QAccessible::StaticText, page.caption)) << tree.dump();
        EXPECT_TRUE(tree.has(page.role, page.control)) << tree.dump();
        // One tab for each of the 12 rows above, whichever page is open. A new page needs a row
        // there and a higher count here.
        EXPECT_EQ(tree.names(QAccessible::PageTab).size(), 12);
    }
}

TEST_F(AccessibleSettingsTest, AReaderOpensPagesRowsAndTheFeedbackSheetWithTheControlsOwnActions) {
    // Only this first page is opened by the fixture; from here on the test moves by pressing what
    // the tree offers. The presses are asserted, since each later step needs the page or row the
    // last one opened.
    AccessibleTree tree = read("appearance");
    ASSERT_TRUE(press(QAccessible::PageTab, "Apps"));
    tree = readAgain();
    EXPECT_EQ(tree.names(QAccessible::Heading), QStringList{"Apps"});
    // With the rows closed no Volume slider is read, so the one found further down must come from
    // the opened row.
    EXPECT_FALSE(tree.has(QAccessible::Slider, "Volume"));

    // An app's row opens on its button, which then offers to close it; what the row holds
    // reads by name as well.
    ASSERT_TRUE(press(QAccessible::Button, "Show Music Player's settings"));
    tree = readAgain();
    EXPECT_THAT(tree.faults(), IsEmpty());
    // The button's name follows the row's state, from "Show" to "Hide", which tells a reader that
    // the press worked.
    EXPECT_TRUE(tree.has(QAccessible::Button, "Hide Music Player's settings"));
    EXPECT_TRUE(tree.has(QAccessible::Slider, "Volume"));
    EXPECT_TRUE(tree.has(QAccessible::ButtonMenu, "Plays on"));
    EXPECT_TRUE(tree.has(QAccessible::RadioButton, "Louder"));

    // The feedback sheet over the Help page: its own heading, fields and buttons.
    ASSERT_TRUE(press(QAccessible::PageTab, "Help & Feedback"));
    // The Help page must be in the window before its button is searched for; no tree is checked
    // here, so a refresh is enough.
    refresh();
    ASSERT_TRUE(press(QAccessible::Button, "Write…"));
    tree = readAgain();
    EXPECT_THAT(tree.faults(), IsEmpty());
    // Asks only that this heading is there, unlike the exact lists above, so the heading of the
    // page beneath may be read beside it.
    EXPECT_TRUE(tree.has(QAccessible::Heading, "Send Feedback"));
    EXPECT_TRUE(tree.has(QAccessible::EditableText, "Message"));
    EXPECT_TRUE(tree.has(QAccessible::EditableText, "Email"));
    EXPECT_TRUE(tree.has(QAccessible::CheckBox, "Include system details"));
}

} // namespace
