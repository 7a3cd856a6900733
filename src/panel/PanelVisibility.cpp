#include "panel/PanelVisibility.hpp"

#include "platform/Observed.hpp"

#include <QJSEngine>

namespace mufflin {

PanelVisibility& PanelVisibility::shared() {
    static PanelVisibility* instance = new PanelVisibility;
    return *instance;
}

PanelVisibility* PanelVisibility::create(QQmlEngine*, QJSEngine*) {
    PanelVisibility* instance = &shared();
    // Every engine gets the one instance; none of them may delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void PanelVisibility::setOpen(bool open) {
    platform::assignObserved(this, isOpen_, open, &PanelVisibility::isOpenChanged);
}

} // namespace mufflin
