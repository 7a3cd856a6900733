#pragma once
// The row controls' small world: four apps (one in a call, one without an icon), three
// outputs, the volume model built on them, a light application look, an icon cache of the
// test's own and the boost warning's fake, all for the test's lifetime. Main thread.

#include "support/ControllerFixture.hpp"
#include "support/FakeBoostTermsPrompter.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/AppLook.hpp"

namespace mufflin::test {

// Music and Game play; Calls plays and records; Browser is quiet. The icons are the demo's.
inline constexpr const char* kRowScene = R"({
  "processes": [
    {"objectId": 100, "pid": 900, "name": "Mufflin", "self": true},
    {"objectId": 101, "pid": 501, "name": "Music", "bundleID": "org.example.music", "activation": "regular",
     "executablePath": "/Applications/Music.app/Contents/MacOS/Music", "playing": true,
     "icon": "icons/music-player.svg"},
    {"objectId": 102, "pid": 733, "name": "Calls", "bundleID": "org.example.calls", "activation": "regular",
     "executablePath": "/Applications/Calls.app/Contents/MacOS/Calls", "playing": true, "recording": true,
     "icon": "icons/video-calls.svg"},
    {"objectId": 103, "pid": 612, "name": "Browser", "bundleID": "org.example.browser", "activation": "regular",
     "executablePath": "/Applications/Browser.app/Contents/MacOS/Browser", "icon": "icons/web-browser.svg"},
    {"objectId": 104, "pid": 840, "name": "Game", "bundleID": "org.example.game", "activation": "regular",
     "executablePath": "/Applications/Game.app/Contents/MacOS/Game", "playing": true}
  ],
  "installedApps": [
    {"name": "Podcasts", "bundleID": "org.example.podcasts", "bundlePath": "/Applications/Podcasts.app",
     "icon": "icons/podcasts.svg"}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "volume": 0.5, "dataSources": [{"id": 7, "name": "Internal Speakers"}]},
    {"objectId": 50, "uid": "earbuds", "name": "Earbuds", "transport": "blue", "outputStreams": 1, "volume": 0.6},
    {"objectId": 60, "uid": "display", "name": "Living Room Display", "transport": "hdmi", "outputStreams": 1}
  ],
  "defaultOutput": "speakers"
})";

inline constexpr const char* music = "org.example.music";
inline constexpr const char* calls = "org.example.calls";
inline constexpr const char* browser = "org.example.browser";
inline constexpr const char* game = "org.example.game";

struct RowControlsFixture : ControllerFixture {
    AppLook look;
    ScopedAppLook installedLook{look};
    AppIconCache icons;
    platform::ScopedInstall<AppIconCache> installedIcons{icons};
    FakeBoostTermsPrompter prompter;
    ScopedBoostTermsPrompter installedPrompter{prompter};

    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kRowScene, QStringLiteral(":/scenes")));
        make();
        platform.advance(1.0); // the players have played for a second: they are listed as playing
    }
    void setDucking(bool on) {
        platform.defaults.set(QStringLiteral("ducksDuringCalls"), on);
        platform.runPending();
    }
};

} // namespace mufflin::test
