#pragma once
// The volume controller's fixture: the model suites' small machine (three apps, one of them
// with a helper, and three outputs) loaded into ControllerFixture.

#include "support/ControllerFixture.hpp"

namespace mufflin::test {

// Music plays a 1 kHz sine at 0.5; Browser (with its helper, which plays noise when it
// runs) and Notes are quiet. Speakers are the default output; Headphones are loud.
inline constexpr const char* kMachine = R"({
  "processes": [
    {"objectId": 100, "pid": 900, "name": "Mufflin", "self": true},
    {"objectId": 101, "pid": 501, "name": "Music", "bundleID": "org.example.music", "activation": "regular",
     "executablePath": "/Applications/Music.app/Contents/MacOS/Music", "playing": true,
     "signal": {"type": "sine", "frequency": 1000, "level": 0.5}},
    {"objectId": 102, "pid": 612, "name": "Browser", "bundleID": "org.example.browser", "activation": "regular",
     "executablePath": "/Applications/Browser.app/Contents/MacOS/Browser", "signal": "noise"},
    {"objectId": 103, "pid": 618, "bundleID": "org.example.browser.helper", "signal": "noise",
     "executablePath": "/Applications/Browser.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper"},
    {"objectId": 104, "pid": 700, "name": "Notes", "bundleID": "org.example.notes", "activation": "regular",
     "executablePath": "/Applications/Notes.app/Contents/MacOS/Notes"}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "volume": 0.5, "mute": false},
    {"objectId": 50, "uid": "headphones", "name": "Headphones", "transport": "usb ", "outputStreams": 1,
     "volume": 1.0, "mute": false},
    {"objectId": 60, "uid": "display", "name": "Display", "transport": "hdmi", "outputStreams": 1,
     "volume": 0.7, "mute": false}
  ],
  "defaultOutput": "speakers"
})";

inline constexpr const char* music = "org.example.music";
inline constexpr const char* browser = "org.example.browser";
inline constexpr const char* notes = "org.example.notes";

struct VolumeControllerFixture : ControllerFixture {
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kMachine)); }
};

} // namespace mufflin::test
