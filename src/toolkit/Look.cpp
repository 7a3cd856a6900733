#include "toolkit/Look.hpp"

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

QColor Look::switchOn() const {
    // Graphite has no hue to tell on from off, and its tint is a mid grey in the dark look:
    // its switches take its colour, the look's text colour, as far from an off groove as
    // the look goes.
    return accent_ == Accent::graphite ? accentColor() : accentTint();
}

QColor Look::switchOnKnob() const {
    // A knob needs 3:1 against its groove to be seen.
    const QColor white(Qt::white);
    return contrastRatio(white, switchOn()) >= 3 ? white : inkOn(switchOn());
}

QColor Look::trackGroove() const {
    return marshmallow_ ? withOpacity(accentColor(), 0.18) : withOpacity(primary(), 0.1);
}

} // namespace mufflin
