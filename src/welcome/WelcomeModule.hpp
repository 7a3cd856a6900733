#pragma once
// WelcomeModule: what an engine needs before it loads the welcome view: this module's
// types and the toolkit they draw with, with the views' store. Main thread.

class QQmlEngine;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class WelcomeModule {
public:
    WelcomeModule() = delete;
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store);
};

} // namespace mufflin
