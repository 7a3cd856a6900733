// The process-list read on real background threads while another thread changes the
// world: run under ThreadSanitizer by the sanitizer pass.
#include "audio/AudioProcessMonitor.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace mufflin {
namespace {

// The virtual scheduler's queue (whose locking the sanitizer sees, unlike Qt's event
// queue), with background work on threads of its own.
class BackgroundThreadScheduler final : public platform::Scheduler {
public:
    // Keeps only a reference, so the queue must outlive this scheduler.
    explicit BackgroundThreadScheduler(platform::VirtualScheduler& queue) : queue_(queue) {}
    // Joins what is left, because destroying a std::thread that is still joinable ends the
    // program.
    ~BackgroundThreadScheduler() override { joinAll(); }

    Seconds now() const override { return queue_.now(); }
    QDateTime wallNow() const override { return queue_.wallNow(); }
    CallId callAfter(Seconds delay, std::function<void()> fn) override {
        return queue_.callAfter(delay, std::move(fn));
    }
    void cancelCall(CallId id) override { queue_.cancelCall(id); }
    void post(std::function<void()> fn) override { queue_.post(std::move(fn)); }
    // Starts one new thread per call. The lock guards the vector against a concurrent call here or
    // in joinAll.
    void runInBackground(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(work));
    }
    // Swaps the vector out under the lock and joins outside it, so work that itself calls
    // runInBackground while being waited for cannot deadlock on the mutex. A thread added after
    // the swap is left for the next joinAll.
    void joinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads)
            t.join();
    }

private:
    platform::VirtualScheduler& queue_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

TEST(AudioProcessMonitorThreaded, ReadsInTheBackgroundWhileTheWorldChanges) {
    test::TestPlatform platform;
    ASSERT_TRUE(platform.loadScene(R"({"processes": [
      {"objectId": 100, "pid": 900, "self": true},
      {"objectId": 101, "pid": 501, "bundleID": "org.example.a"},
      {"objectId": 102, "pid": 502, "bundleID": "org.example.b"},
      {"objectId": 103, "pid": 503, "bundleID": "org.example.c"}]})"));
    BackgroundThreadScheduler scheduler(platform.scheduler);
    platform::ScopedScheduler installed(scheduler);
    {
        AudioProcessMonitor monitor{platform.workspace};
        int refreshes = 0;
        monitor.onChange = [&] { ++refreshes; };

        std::atomic<bool> done = false;
        std::thread changer([&] {
            for (int i = 0; i < 200; ++i)
                for (AudioObjectID id : {101u, 102u, 103u})
                    platform.server.setProcessRunning(id, i % 2 == 0, i % 3 == 0);
            for (AudioObjectID id : {101u, 102u, 103u})
                platform.server.setProcessRunning(id, true, false);
            // Set after the final states are in place. Without it a passing state could count as
            // settled: i = 2 already gives true, false for a process, just like the last loop.
            done = true;
        });
        // Expects three processes although the scene has four, since the one marked self is not
        // listed.
        const auto settled = [&] {
            if (!done || monitor.processes().size() != 3) return false;
            for (const auto& p : monitor.processes())
                if (!p.isPlaying || p.isUsingInput) return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!settled() && std::chrono::steady_clock::now() < deadline) {
            platform.runPending();
            std::this_thread::yield();
        }
        // Joined before the last check and on timeout too: the thread uses done and platform by
        // reference, and a joinable thread must not be destroyed.
        changer.join();
        EXPECT_TRUE(settled());
        EXPECT_GE(refreshes, 1);
    }
    // A read still under way finds the monitor gone.
    scheduler.joinAll();
    // Runs what the reads posted back. Joining first means those results are already queued when
    // the monitor no longer exists.
    platform.runPending();
}

} // namespace
} // namespace mufflin
