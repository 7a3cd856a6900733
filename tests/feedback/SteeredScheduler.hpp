#pragma once
// SteeredScheduler: the test's virtual scheduler with two handles more. Its wall clock can
// be set back or forward on its own (as when the user changes the clock), and background
// work can be held until the test releases it, in any order, so tests can finish an older
// piece of work after a newer one. Install it over the TestPlatform's scheduler.

#include "platform/VirtualScheduler.hpp"

#include <QDateTime>

#include <functional>
#include <vector>

namespace mufflin::test {

class SteeredScheduler final : public platform::Scheduler {
public:
    explicit SteeredScheduler(platform::VirtualScheduler& inner) : inner_(inner) {}

    Seconds now() const override { return inner_.now(); }
    QDateTime wallNow() const override { return inner_.wallNow().addSecs(wallShift); }
    CallId callAfter(Seconds delay, std::function<void()> fn) override {
        return inner_.callAfter(delay, std::move(fn));
    }
    void cancelCall(CallId id) override { inner_.cancelCall(id); }
    void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
    void runInBackground(std::function<void()> work) override {
        if (holdsBackground)
            held.push_back(std::move(work));
        else
            work();
    }

    // Runs the held work at `index` (its result arrives through the queue), then what is due.
    void release(std::size_t index) {
        auto work = std::move(held.at(index));
        held.at(index) = nullptr;
        work();
        inner_.runPending();
    }

    // Seconds added to the wall clock (negative: set back).
    qint64 wallShift = 0;
    bool holdsBackground = false;
    std::vector<std::function<void()>> held;

private:
    platform::VirtualScheduler& inner_;
};

} // namespace mufflin::test
