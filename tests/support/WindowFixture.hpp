#pragma once
// WindowFixture: the model with what the program's own windows take besides it: the
// application look and a login-items service of the test's own. makeWelcome() builds the
// welcome window's controller on the model's outputs and counts the times it finishes.
// Main thread.

#include "platform/login/LaunchAtLogin.hpp"
#include "toolkit/AppLook.hpp"
#include "welcome/WelcomeWindowController.hpp"

#include "support/ControllerFixture.hpp"

#include <memory>

namespace mufflin::test {

struct WindowFixture : ControllerFixture {
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    platform::FakeLoginItems loginItems;
    platform::LaunchAtLogin login{loginItems};
    int finished = 0;
    std::unique_ptr<WelcomeWindowController> welcome;

    void SetUp() override { make(); }
    WelcomeWindowController& makeWelcome() {
        welcome = std::make_unique<WelcomeWindowController>(
            platform.defaults, vc().devices(), platform.services(), [this] { ++finished; }, &login);
        return *welcome;
    }
};

} // namespace mufflin::test
