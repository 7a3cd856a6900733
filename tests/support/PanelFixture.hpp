#pragma once
// PanelFixture: the model with what the panel's views draw with besides it: the application
// look (light until a test changes it) and an icon cache of the test's own over its world's
// apps, both for the test's lifetime (the views draw from their engine's own). Main thread.

#include "toolkit/AppIconCache.hpp"
#include "toolkit/AppLook.hpp"

#include "support/ControllerFixture.hpp"

namespace mufflin::test {

struct PanelFixture : ControllerFixture {
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    AppIconCache icons{platform.workspace};
};

} // namespace mufflin::test
