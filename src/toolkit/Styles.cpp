/*
 * Derives the colours of round buttons and platters from a Look and a few inputs. The colours are
 * computed on every read, so a setter only has to store its input and emit changed(). Setters
 * return early on an equal value, which keeps bindings from being evaluated again for nothing.
 */
#include "toolkit/Styles.hpp"

#include "toolkit/Marshmallow.hpp"

namespace mufflin {
namespace {

// Replaces a look, following its changes.
template <class Style> void follow(Style* style, QPointer<Look>& current, Look* look) {
    if (current == look) return;
    // Without this the previous look would go on triggering changed() here. The QPointer is
    // already null if that look was destroyed.
    if (current) QObject::disconnect(current, nullptr, style, nullptr);
    current = look;
    if (look) QObject::connect(look, &Look::changed, style, &Style::changed);
    emit style->changed();
}

} // namespace

void RoundIconStyle::setLook(Look* look) {
    follow(this, look_, look);
}

void RoundIconStyle::setTint(Tint tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    emit changed();
}

void RoundIconStyle::setHue(const QString& hue) {
    if (hue_ == hue) return;
    hue_ = hue;
    emit changed();
}

void RoundIconStyle::setFeatureColor(const QColor& color) {
    if (featureColor_ == color) return;
    featureColor_ = color;
    emit changed();
}

void RoundIconStyle::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    emit changed();
}

QColor RoundIconStyle::symbolColor() const {
    if (!look_) return {};
    switch (tint_) {
    case Off:
        return look_->secondary();
    case On:
        return look_->accentColor();
    case Muted:
        return look_->muted();
    case Feature:
        // The look's own hue wins when the name matches one in the palette; featureColor_ serves
        // for any other name.
        for (Palette::Hue hue : Palette::hues)
            if (Palette::hueName(hue) == hue_) return look_->hue(hue);
        return featureColor_;
    }
    return {};
}

QColor RoundIconStyle::circleColor() const {
    if (!look_) return {};
    // An off button's circle comes from the primary colour, although its symbol uses the secondary
    // one.
    if (tint_ == Off) return withOpacity(look_->primary(), hovered_ ? 0.12 : 0.07);
    return withOpacity(symbolColor(), hovered_ ? 0.26 : 0.18);
}

void PlatterStyle::setLook(Look* look) {
    follow(this, look_, look);
}

void PlatterStyle::setOpacity(double opacity) {
    if (opacity_ == opacity) return;
    opacity_ = opacity;
    emit changed();
}

void PlatterStyle::setProminent(bool prominent) {
    if (prominent_ == prominent) return;
    prominent_ = prominent;
    emit changed();
}

QColor PlatterStyle::fill() const {
    // Each look uses one input: prominent_ picks the opacity here and opacity_ is ignored, while
    // the standard wash below does the reverse.
    if (marshmallow()) return srgb(1, 1, 1, prominent_ ? 1.0 : 0.6);
    return withOpacity(Palette::primary(scheme()), opacity_);
}

QColor PlatterStyle::border() const {
    if (marshmallow()) return srgb(0, 0, 0, 0.14);
    return withOpacity(Palette::primary(scheme()), 0.08);
}

QColor PlatterStyle::highlight() const {
    return marshmallow() ? srgb(1, 1, 1, 0.7) : QColor(Qt::transparent);
}

QColor PlatterStyle::shadowColor() const {
    if (!marshmallow()) return QColor(Qt::transparent);
    return withOpacity(MarshmallowPalette::berry(), prominent_ ? 0.1 : 0.06);
}

} // namespace mufflin
