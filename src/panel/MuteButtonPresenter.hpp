#pragma once
// MuteButtonPresenter: mutes or unmutes what a row stands for (an app, "the System"); a
// press is the owner's. Its face and texts are the static tables. Main thread.
#include "panel/ToggleButtonPresenter.hpp"

namespace mufflin {

class MuteButtonPresenter : public ToggleButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The target is the display text of what is muted: an app's name, "the System", "all
    // apps".
    Q_PROPERTY(bool isMuted READ isOn WRITE setIsOn NOTIFY inputsChanged)

public:
    static Face faceFor(bool isMuted);
    static Texts textsFor(bool isMuted, const QString& target);

    explicit MuteButtonPresenter(QObject* parent = nullptr)
        : ToggleButtonPresenter(&faceFor, &textsFor, parent) {}
};

} // namespace mufflin
