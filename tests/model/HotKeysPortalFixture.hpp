#pragma once
// HotKeysPortalFixture: the shortcuts of a Wayland session, for tests against a desktop
// portal on a private session bus: HotKeys on the portal's registrar, alone or in the
// registrar that lets grabs stand in (fakes, as XWayland's reach them), on virtual time. The
// test puts the portal on the bus; the bus runs on the configuration the test gives.

#include "model/HotKeys.hpp"

#include "platform/hotkeys/FallbackHotKeys.hpp"
#include "platform/hotkeys/PortalHotKeys.hpp"
#include "support/Patience.hpp"
#include "support/SessionBus.hpp"
#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace mufflin::test {

struct HotKeysPortalFixture : ::testing::Test {
    explicit HotKeysPortalFixture(const QString& busConfig = SessionBus::configFile()) : bus(busConfig) {}

    TestPlatform platform;
    SessionBus bus;
    std::unique_ptr<HotKeys> hotKeys;
    platform::PortalHotKeys* registrar = nullptr;
    // With grabs beside the portal: the registrar that switches, and the grabs it made.
    platform::FallbackHotKeys* fallback = nullptr;
    platform::FakeHotKeyRegistrar* grabs = nullptr;
    // Combinations another X11 client holds, for the grabs.
    std::set<std::pair<quint32, quint32>> grabbedElsewhere;
    // Told how many combinations the grabs hold, whenever that may have changed.
    std::function<void(int held)> onGrabsHeld;
    QStringList connections; // those the program opened to the bus
    std::vector<HotKeys::Target> pressed;

    platform::PortalHotKeys::Connector connector() {
        return [this](const QString& name) {
            connections << name;
            return bus.connect(name);
        };
    }
    enum class Grabs { none, standIn };
    void make(Grabs withGrabs = Grabs::none) {
        hotKeys.reset();
        auto portalKeys = std::make_unique<platform::PortalHotKeys>(connector());
        registrar = portalKeys.get();
        fallback = nullptr;
        grabs = nullptr;
        std::unique_ptr<platform::HotKeyRegistrar> made;
        if (withGrabs == Grabs::standIn) {
            auto switching = std::make_unique<platform::FallbackHotKeys>(std::move(portalKeys),
                                                                         [this] { return makeGrabs(); });
            fallback = switching.get();
            made = std::move(switching);
        } else {
            made = std::move(portalKeys);
        }
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, platform.workspace,
            [this](const HotKeys::Target& target) { pressed.push_back(target); }, std::move(made));
        hotKeys->presetName = [](const QUuid&) { return QStringLiteral("Evening"); };
        hotKeys->setEnabled(true);
    }
    std::unique_ptr<platform::HotKeyRegistrar> makeGrabs() {
        auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
        fake->reachesOnly = platform::HotKeyRegistrar::Reach::x11Apps;
        fake->takenElsewhere = grabbedElsewhere;
        fake->onChange = [this, held = fake.get()] {
            if (onGrabsHeld) onGrabsHeld(int(held->registered().size()));
        };
        grabs = fake.get();
        return fake;
    }
    // The bus and the portal are other processes: their messages arrive when they arrive.
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(kPatienceMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            platform.runPending();
        }
        return true;
    }
    bool bound() {
        return waitFor([&] { return !registrar->boundSession().isEmpty(); });
    }
    bool grabsHold() {
        return waitFor([&] { return fallback->grabsHold(); });
    }
};

} // namespace mufflin::test
