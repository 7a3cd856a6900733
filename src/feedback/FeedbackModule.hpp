#pragma once
// FeedbackModule: the feedback form's QML module (Mufflin.Feedback). prepareEngine()
// registers it and the toolkit it draws with. Main thread.

class QQmlEngine;

namespace mufflin {

class FeedbackModule {
public:
    FeedbackModule() = delete;
    static void prepareEngine(QQmlEngine& engine);
};

} // namespace mufflin
