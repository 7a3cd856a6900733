/*
 * Tests drive the controller through launch and bringToFront, which run the queued workspace
 * events before returning, so the effects can be checked on the next line. Stored presets must be
 * in place before the controller is built, and make() takes care of that order.
 */
#pragma once
// The presets fixture shared by the switching and the editing tests: a controller made on
// the test platform from stored presets, with its onChange calls counted and its switches
// recorded by preset name.

#include "features/PresetController.hpp"

#include "model/SavedData.hpp"
#include "support/Helpers.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace mufflin::test {

using platform::LogLevel;
using When = Preset::Trigger::When;

struct Switched {
    QString now;      // preset name, or "none"
    QString previous; // likewise
    std::optional<QString> detail;

    bool operator==(const Switched&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print readable failures; a
    // missing detail shows as a dash.
    friend void PrintTo(const Switched& s, std::ostream* os) {
        *os << s.now.toStdString() << " <- " << s.previous.toStdString() << " ("
            << s.detail.value_or("-").toStdString() << ")";
    }
};

inline Preset preset(const QString& name, std::optional<Preset::Trigger> trigger = std::nullopt) {
    Preset p;
    p.name = name;
    p.levels = AppLevels{{"com.music", AppVolume{0.4f, false, false, false, PanelPlacement::automatic}}};
    p.trigger = std::move(trigger);
    return p;
}

inline Preset::Trigger on(const QString& appID, When when) {
    return {appID, appID + " app", when};
}

struct PresetControllerFixture : ::testing::Test {
    TestPlatform platform;
    // Declared after platform, whose defaults and workspace it is built on, so it is destroyed
    // first.
    std::unique_ptr<PresetController> controller;
    int changes = 0;
    QList<Switched> switches;

    void store(const QList<Preset>& presets) {
        platform.defaults.set("presets", SavedData::encodeArray(presets));
    }

    PresetController& make(const QList<Preset>& presets = {}) {
        // An empty list leaves the defaults alone, so calling make() again reloads whatever the
        // previous controller saved.
        if (!presets.isEmpty()) store(presets);
        controller = std::make_unique<PresetController>(platform.defaults, platform.workspace);
        // Attached after construction: callbacks or switches made while loading are not recorded.
        controller->onChange = [this] { ++changes; };
        QObject::connect(
            controller.get(), &PresetController::switched,
            [this](const std::optional<Preset>& now, const std::optional<Preset>& previous,
                   const std::optional<QString>& detail) {
                switches.append({now ? now->name : "none", previous ? previous->name : "none", detail});
            });
        return *controller;
    }

    QString active() const {
        const auto p = controller->activePreset();
        return p ? p->name : QStringLiteral("none");
    }
    QUuid idOf(const QString& name) const {
        // The first preset of that name wins; an unknown name gives a null id.
        for (const Preset& p : controller->presets())
            if (p.name == name) return p.id;
        return {};
    }

    // The workspace's changes arrive queued, as they do in the program.
    void launch(qint32 pid, const QString& bundleID, bool terminated = false) {
        // The bundle ID also serves as the app's name.
        platform.workspace.launch({pid, bundleID, bundleID, true, QString(), terminated, {}});
        platform.runPending();
    }
    void bringToFront(qint32 pid) {
        platform.workspace.activate(pid);
        platform.runPending();
    }
    QStringList switchLines() const { return platform.capture.messages("Presets", LogLevel::Info); }
};

} // namespace mufflin::test
