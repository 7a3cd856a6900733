#pragma once
// The volume controller's fixture: a small machine (three apps, one of them with a helper,
// and two outputs) on the test platform, the controller made from whatever the store holds,
// and readable views of its groups and taps.

#include "model/VolumeController.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "model/SavedData.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace mufflin::test {

using platform::LogLevel;
using platform::hal::SimulatedAudioServer;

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

inline QStringList ids(const QList<AudioApp>& apps) {
    QStringList list;
    for (const AudioApp& app : apps)
        list << app.id;
    return list;
}

struct VolumeControllerFixture : ::testing::Test {
    TestPlatform platform;
    std::unique_ptr<VolumeController> controller;

    void SetUp() override { ASSERT_TRUE(platform.loadScene(kMachine)); }

    VolumeController& make() {
        controller = std::make_unique<VolumeController>(std::make_unique<AudioProcessMonitor>(),
                                                        std::make_unique<OutputDeviceMonitor>());
        platform.runPending();
        return *controller;
    }
    VolumeController& vc() { return *controller; }

    AudioApp app(const QString& id) const {
        for (const AudioApp& a : controller->allApps())
            if (a.id == id) return a;
        ADD_FAILURE() << "no listed app " << id.toStdString();
        return {};
    }
    OutputDevice device(const QString& uid) const {
        for (const OutputDevice& d : controller->devices().devices())
            if (d.uid == uid) return d;
        ADD_FAILURE() << "no output " << uid.toStdString();
        return {};
    }
    QList<quint32> tapped() const {
        QList<quint32> list;
        for (const auto& [id, tap] : controller->taps())
            list << id;
        return list;
    }
    // The device a process's tap plays to; empty when it has none.
    QString tapDevice(quint32 process) const {
        const auto it = controller->taps().find(process);
        return it == controller->taps().end() ? QString() : it->second->outputDevice().uid;
    }
    float targetGain(quint32 process) const {
        return controller->taps().at(process)->render().targetGain->load();
    }
    void play(AudioObjectID process, bool playing = true) {
        platform.server.setProcessRunning(process, playing, false);
        platform.runPending();
    }
    void setGlobal(const std::function<void(SoundSettings&)>& change) {
        SoundSettings settings = controller->profiles().global();
        change(settings);
        controller->profiles().setGlobal(settings);
    }
};

} // namespace mufflin::test
