/*
 * Stores face and texts together, so one signal covers a change in both.
 */
#include "panel/RoundButtonPresenter.hpp"

namespace mufflin {

void RoundButtonPresenter::show(const Face& face, const Texts& texts) {
    if (face == face_ && texts == texts_) return;
    face_ = face;
    texts_ = texts;
    emit changed();
}

} // namespace mufflin
