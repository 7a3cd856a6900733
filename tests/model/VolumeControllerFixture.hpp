#pragma once
// The volume controller's fixture: the model suites' small machine (three apps, one of them
// with a helper, and three outputs) loaded into ControllerFixture.

#include "support/ControllerFixture.hpp"
#include "support/SceneBuilder.hpp"

namespace mufflin::test {

// Music plays a 1 kHz sine at 0.5; Browser (with its helper, which plays noise when it
// runs) and Notes are quiet. Speakers are the default output; Headphones are loud.
inline SceneBuilder machine() {
    return SceneBuilder()
        .self()
        .music({{"signal", SceneBuilder::sine(1000, 0.5)}})
        .app(102, 612, "Browser", "org.example.browser", {{"signal", "noise"}})
        .helper(103, 618, "Browser", "org.example.browser.helper", {{"signal", "noise"}})
        .app(104, 700, "Notes", "org.example.notes")
        .speakers({{"volume", 0.5}, {"mute", false}})
        .output(50, "headphones", "Headphones", {{"transport", "usb "}, {"volume", 1.0}, {"mute", false}})
        .output(60, "display", "Display", {{"transport", "hdmi"}, {"volume", 0.7}, {"mute", false}})
        .defaultOutput("speakers");
}

inline constexpr const char* music = "org.example.music";
inline constexpr const char* browser = "org.example.browser";
inline constexpr const char* notes = "org.example.notes";

struct VolumeControllerFixture : ControllerFixture {
    void SetUp() override { ASSERT_TRUE(machine().loadWorld(platform)); }
};

} // namespace mufflin::test
