#include "pages/PagesModule.hpp"

#include "settings/SettingsToolkit.hpp"

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_Pages();

namespace mufflin {

void PagesModule::prepareEngine(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Mufflin_Pages();
        return true;
    }();
    Q_UNUSED(registered);
    SettingsToolkit::prepareEngine(engine);
}

} // namespace mufflin
