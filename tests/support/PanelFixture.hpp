#pragma once
// PanelFixture: the model with what the panel's views draw with besides it: the application
// look (light until a test changes it) and an icon cache of the test's own, both for the
// test's lifetime. Main thread.

#include "toolkit/AppIconCache.hpp"
#include "toolkit/AppLook.hpp"

#include "support/ControllerFixture.hpp"

namespace mufflin::test {

struct PanelFixture : ControllerFixture {
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    AppIconCache icons;
    platform::ScopedInstall<AppIconCache> installedIcons{icons};
};

} // namespace mufflin::test
