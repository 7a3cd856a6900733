#include "panel/PanelModule.hpp"

#include "toolkit/Toolkit.hpp"

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_Panel();

namespace mufflin {

void PanelModule::prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                                const SystemServices& services) {
    static const bool registered = [] {
        qml_register_types_Mufflin_Panel();
        return true;
    }();
    Q_UNUSED(registered);
    Toolkit::prepareEngine(engine, store, services);
}

} // namespace mufflin
