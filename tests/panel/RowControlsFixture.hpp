#pragma once
// The row controls' small world: four apps (one in a call, one without an icon), three
// outputs, the volume model built on them, a light application look, an icon cache of the
// test's own and the boost warning's fake, all for the test's lifetime. Main thread.

#include "support/FakeBoostTermsPrompter.hpp"
#include "support/PanelFixture.hpp"
#include "support/SceneBuilder.hpp"

namespace mufflin::test {

// Music and Game play; Calls plays and records; Browser is quiet. The icons are the demo's.
inline SceneBuilder rowScene() {
    const auto icon = [](const char* file) { return QJsonObject{{"icon", QString("icons/") + file}}; };
    return SceneBuilder()
        .self()
        .music(icon("music-player.svg"))
        .app(102, 733, "Calls", "org.example.calls",
             {{"playing", true}, {"recording", true}, {"icon", "icons/video-calls.svg"}})
        .app(103, 612, "Browser", "org.example.browser", icon("web-browser.svg"))
        .app(104, 840, "Game", "org.example.game", {{"playing", true}})
        .installed("Podcasts", "org.example.podcasts", icon("podcasts.svg"))
        .speakers({{"volume", 0.5},
                   {"dataSources", QJsonArray{QJsonObject{{"id", 7}, {"name", "Internal Speakers"}}}}})
        .output(50, "earbuds", "Earbuds", {{"transport", "blue"}, {"volume", 0.6}})
        .output(60, "display", "Living Room Display", {{"transport", "hdmi"}})
        .defaultOutput("speakers")
        .lookUpFilesIn(":/scenes");
}

inline constexpr const char* music = "org.example.music";
inline constexpr const char* calls = "org.example.calls";
inline constexpr const char* browser = "org.example.browser";
inline constexpr const char* game = "org.example.game";

struct RowControlsFixture : PanelFixture {
    FakeBoostTermsPrompter prompter;
    ScopedBoostTermsPrompter installedPrompter{prompter};

    // Loaded at SetUp; a suite adds to it first where it needs more.
    SceneBuilder scene = rowScene();

    void SetUp() override {
        ASSERT_TRUE(scene.loadWorld(platform));
        make();
        platform.advance(1.0); // the players have played for a second: they are listed as playing
    }
    void setDucking(bool on) {
        platform.defaults.set(QStringLiteral("ducksDuringCalls"), on);
        platform.runPending();
    }
};

} // namespace mufflin::test
