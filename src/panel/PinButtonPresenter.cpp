/*
 * Picks the pin button's looks and words from the pinned state alone: the symbol and tint show the
 * state as it is, while both texts name the opposite, the action a press takes.
 */
#include "panel/PinButtonPresenter.hpp"

namespace mufflin {

RoundButtonPresenter::Face PinButtonPresenter::faceFor(bool isPinned) {
    if (isPinned) return {QStringLiteral("pin.fill"), RoundIconStyle::On, {}, QStringLiteral("pin")};
    return {QStringLiteral("pin"), RoundIconStyle::Off, {}, QStringLiteral("pin")};
}

RoundButtonPresenter::Texts PinButtonPresenter::textsFor(bool isPinned, const QString& target) {
    if (isPinned) return {QStringLiteral("Unpin ") + target, QStringLiteral("Unpin ") + target};
    // Only the tip says where the app goes.
    return {QStringLiteral("Pin ") + target + QStringLiteral(" to the top"), QStringLiteral("Pin ") + target};
}

} // namespace mufflin
