// Global shortcuts against a real X server (a private Xvfb): the grabs, XTest presses with
// and without the lock keys, a combination another client holds, and a session with no X
// server at all.
#include "model/HotKeys.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/hotkeys/X11HotKeys.hpp"
#include "support/TestPlatform.hpp"
#include "support/Xvfb.hpp"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace mufflin;
using platform::HotKeyRegistrar;
using Target = HotKeys::Target;
using Action = HotKeys::Action;

namespace {

struct HotKeysX11Test : ::testing::Test {
    static void SetUpTestSuite() { xvfb = std::make_unique<test::Xvfb>(); }
    static void TearDownTestSuite() { xvfb.reset(); }
    static inline std::unique_ptr<test::Xvfb> xvfb;

    test::TestPlatform platform;
    platform::X11HotKeys* x11 = nullptr;
    std::unique_ptr<HotKeys> hotKeys;
    std::vector<Target> pressed;

    void make(const QByteArray& display, bool underWayland = false) {
        auto registrar = std::make_unique<platform::X11HotKeys>(display, underWayland);
        x11 = registrar.get();
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, platform.workspace,
            [this](const Target& target) { pressed.push_back(target); }, std::move(registrar));
        hotKeys->setEnabled(true);
    }
    // XTest presses, then every event they caused.
    void press(const QString& keys) {
        ASSERT_TRUE(xvfb->xdotool({"key", keys}));
        x11->sync();
    }
};

} // namespace

TEST_F(HotKeysX11Test, AGrabbedShortcutFiresOnceAPressWhetherCapsLockOrNumLockIsOn) {
    ASSERT_FALSE(xvfb->display().isEmpty());
    // Through XWayland the same grabs see only the keys an X11 window gets.
    make(xvfb->display(), true);
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::x11Apps);
    make(xvfb->display());
    ASSERT_TRUE(x11->isAvailable());
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp);
    hotKeys->registerHotKeys();
    EXPECT_TRUE(hotKeys->failed().isEmpty());

    press("ctrl+alt+super+s");
    press("ctrl+alt+s"); // not a shortcut
    EXPECT_EQ(pressed, std::vector{Target::action(Action::openPanel)});

    press("Num_Lock");
    press("ctrl+alt+super+Down");
    press("Num_Lock");
    press("Caps_Lock");
    press("ctrl+alt+super+m");
    press("Caps_Lock");
    EXPECT_EQ(pressed, (std::vector{Target::action(Action::openPanel), Target::action(Action::quieter),
                                    Target::action(Action::mute)}));

    // Off: the keys go back to whoever has the focus.
    hotKeys->setEnabled(false);
    hotKeys->registerHotKeys();
    press("ctrl+alt+super+s");
    EXPECT_EQ(pressed.size(), 3u);
}

TEST_F(HotKeysX11Test, ACombinationAnotherClientHoldsComesBackInUse) {
    // Another program grabs Ctrl+Alt+Super+M (Mod1 is Alt, Mod4 Super on this server).
    xcb_connection_t* other = xcb_connect(xvfb->display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_keycode_t keyM = 50 + 8; // KEY_M
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4,
                                    keyM, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    make(xvfb->display());
    int notices = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().observe(HotKeys::failedDidChange, &context,
                                                          [&](HotKeys*) { ++notices; });
    hotKeys->registerHotKeys();
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::inUse}}));
    EXPECT_EQ(notices, 1);
    press("ctrl+alt+super+Up");
    EXPECT_EQ(pressed, std::vector{Target::action(Action::louder)});

    // Once the other program lets go (and the server has seen it), the next pass takes it.
    xcb_ungrab_key(other, keyM, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    hotKeys->setEnabled(false);
    hotKeys->registerHotKeys();
    hotKeys->setEnabled(true);
    hotKeys->registerHotKeys();
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_EQ(notices, 2);
    press("ctrl+alt+super+m");
    EXPECT_EQ(pressed.back(), Target::action(Action::mute));
}

TEST_F(HotKeysX11Test, WithoutAnXServerEveryShortcutFailsAndTheLogSaysWhy) {
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-mufflin-test");
    make({});
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
    wayland.isNull() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", wayland);

    EXPECT_FALSE(x11->isAvailable());
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::none);
    hotKeys->registerHotKeys();
    EXPECT_EQ(hotKeys->failed().size(), 4);
    EXPECT_EQ(hotKeys->failure(Target::action(Action::openPanel)), HotKeyRegistrar::unavailable);
    EXPECT_EQ(
        platform.capture.messages("HotKeys", platform::LogLevel::Error),
        QStringList{"Global shortcuts are off: this Wayland session has no X server (XWayland) to take them "
                    "from"});
}
