#pragma once
// PagesModule: what an engine needs before it loads a view of this module (the welcome
// view, and the pages the settings window shows from here): this module's types and the
// settings and panel toolkits they draw with. Main thread.

class QQmlEngine;

namespace mufflin {

class PagesModule {
public:
    PagesModule() = delete;
    static void prepareEngine(QQmlEngine& engine);
};

} // namespace mufflin
