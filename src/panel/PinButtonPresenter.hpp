#pragma once
// PinButtonPresenter: pins an app to the top of the panel; a press is the owner's. Its face
// and texts are the static tables. Main thread.
#include "panel/ToggleButtonPresenter.hpp"

namespace mufflin {

class PinButtonPresenter : public ToggleButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isPinned READ isOn WRITE setIsOn NOTIFY inputsChanged)

public:
    static Face faceFor(bool isPinned);
    static Texts textsFor(bool isPinned, const QString& target);

    explicit PinButtonPresenter(QObject* parent = nullptr)
        : ToggleButtonPresenter(&faceFor, &textsFor, parent) {}
};

} // namespace mufflin
