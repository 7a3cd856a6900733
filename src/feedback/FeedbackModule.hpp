#pragma once
// FeedbackModule: the feedback form's QML module (Mufflin.Feedback). prepareEngine()
// registers it and the toolkit it draws with, with the views' store and services. Main
// thread.

class QQmlEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class FeedbackModule {
public:
    FeedbackModule() = delete;
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);
};

} // namespace mufflin
