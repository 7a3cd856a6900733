#pragma once
// PanelModule: the panel's QML module (Mufflin.Panel). prepareEngine() registers it and the
// toolkit it draws with, on an engine that will load the panel's views. Main thread.

class QQmlEngine;

namespace mufflin {

class PanelModule {
public:
    PanelModule() = delete;
    static void prepareEngine(QQmlEngine& engine);
};

} // namespace mufflin
