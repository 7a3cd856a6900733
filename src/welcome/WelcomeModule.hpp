#pragma once
// WelcomeModule: what an engine needs before it loads the welcome view: this module's
// types and the toolkit they draw with. Main thread.

class QQmlEngine;

namespace mufflin {

class WelcomeModule {
public:
    WelcomeModule() = delete;
    static void prepareEngine(QQmlEngine& engine);
};

} // namespace mufflin
