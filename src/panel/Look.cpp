/*
 * These setters of the look emit the shared changed() only for a different value, after storing
 * it, so readers see the new state; the groove colour is computed on each read.
 */
#include "panel/Look.hpp"

namespace mufflin {

Look::Look(QObject* parent) : QObject(parent) {}

void Look::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit changed();
}

void Look::setAccent(Accent value) {
    if (accent_ == value) return;
    accent_ = value;
    emit changed();
}

void Look::setMarshmallow(bool marshmallow) {
    if (marshmallow_ == marshmallow) return;
    marshmallow_ = marshmallow;
    emit changed();
}

QColor Look::trackGroove() const {
    return marshmallow_ ? withOpacity(accentColor(), 0.18) : withOpacity(primary(), 0.1);
}

} // namespace mufflin
