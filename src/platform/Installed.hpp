#pragma once
// Installed<T>: the one shared instance of a stand-in for the missing platform (the
// scheduler, the defaults store, the workspace, the input state, ...). Start-up (main and
// the world it picks) installs the production one and a test fixture installs its own; code
// reaches it through T::shared(). T derives from Installed<T>. ScopedInstall<T> installs an
// instance for its own lifetime and puts the previous one back. Installing happens on the
// main thread; shared() may be read from any thread.

#include <atomic>
#include <cassert>

namespace mufflin::platform {

template <class T> class Installed {
public:
    static T& shared() {
        T* current = current_.load(std::memory_order_acquire);
        assert(current && "no instance installed");
        return *current;
    }
    static bool isInstalled() { return current_.load(std::memory_order_acquire) != nullptr; }
    static T* installed() { return current_.load(std::memory_order_acquire); }
    static void install(T* instance) { current_.store(instance, std::memory_order_release); }

private:
    inline static std::atomic<T*> current_{nullptr};
};

template <class T> class ScopedInstall {
public:
    explicit ScopedInstall(T& instance) : previous_(T::installed()) { T::install(&instance); }
    ~ScopedInstall() { T::install(previous_); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    T* previous_;
};

} // namespace mufflin::platform
