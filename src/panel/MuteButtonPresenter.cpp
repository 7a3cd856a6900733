/*
 * Picks the mute button's symbol, style and texts from the muted state: while muted the symbol is
 * the filled one and the text offers the opposite action, as in "Unmute Music".
 */
#include "panel/MuteButtonPresenter.hpp"

namespace mufflin {

RoundButtonPresenter::Face MuteButtonPresenter::faceFor(bool isMuted) {
    if (isMuted)
        return {QStringLiteral("speaker.slash.fill"), RoundIconStyle::Muted, {}, QStringLiteral("mute")};
    return {QStringLiteral("speaker.slash"), RoundIconStyle::Off, {}, QStringLiteral("mute")};
}

RoundButtonPresenter::Texts MuteButtonPresenter::textsFor(bool isMuted, const QString& target) {
    const QString text = (isMuted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + target;
    return {text, text};
}

} // namespace mufflin
