#include "overlay/OverlayModule.hpp"

#include "toolkit/Toolkit.hpp"

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_Overlay();

namespace mufflin {

void OverlayModule::prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                                  const SystemServices& services) {
    static const bool registered = [] {
        qml_register_types_Mufflin_Overlay();
        return true;
    }();
    Q_UNUSED(registered);
    Toolkit::prepareEngine(engine, store, services);
}

} // namespace mufflin
