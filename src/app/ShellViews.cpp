/*
 * Readies a QML engine for the shell's views, the panel and the overlays, giving both modules the
 * same store and services.
 */
#include "app/ShellViews.hpp"

#include "overlay/OverlayModule.hpp"
#include "panel/PanelModule.hpp"

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_App();

namespace mufflin::shellviews {

void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store, const SystemServices& services) {
    // The initialiser runs once per process, however many engines are prepared.
    static const bool registered = [] {
        qml_register_types_Mufflin_App();
        return true;
    }();
    Q_UNUSED(registered);
    PanelModule::prepareEngine(engine, store, services);
    OverlayModule::prepareEngine(engine, store, services);
}

} // namespace mufflin::shellviews
