#pragma once
// WelcomeModule: what an engine needs before it loads the welcome view: this module's
// types and the toolkit they draw with, with the views' store and services. Main thread.

class QQmlEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class WelcomeModule {
public:
    WelcomeModule() = delete;
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);
};

} // namespace mufflin
