/*
 * A new state or target emits inputsChanged and then looks up face and texts in the two tables
 * again.
 */
#include "panel/ToggleButtonPresenter.hpp"

namespace mufflin {

ToggleButtonPresenter::ToggleButtonPresenter(FaceTable faceFor, TextsTable textsFor, QObject* parent)
    : RoundButtonPresenter(parent), faceFor_(faceFor), textsFor_(textsFor) {
    // Needs both tables set; shows the off face with an empty target.
    update();
}

void ToggleButtonPresenter::setIsOn(bool on) {
    if (!assign(isOn_, on)) return;
    emit inputsChanged();
    update();
}

void ToggleButtonPresenter::setTarget(const QString& target) {
    if (!assign(target_, target)) return;
    emit inputsChanged();
    update();
}

void ToggleButtonPresenter::update() {
    show(faceFor_(isOn_), textsFor_(isOn_, target_));
}

} // namespace mufflin
