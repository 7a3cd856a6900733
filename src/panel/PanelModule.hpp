#pragma once
// PanelModule: the panel's QML module (Mufflin.Panel). prepareEngine() registers it and the
// toolkit it draws with, with the views' store and services, on an engine that will load
// the panel's views. Main thread.

class QQmlEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class PanelModule {
public:
    PanelModule() = delete;
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);
};

} // namespace mufflin
