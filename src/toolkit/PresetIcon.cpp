/*
 * Decides which of three pictures stands for a preset and derives the rest from that. The setters
 * store an input, emit inputsChanged and, except for the look, call update, which settles the kind
 * and emits changed. The readers work from the kind and the stored inputs on each call.
 */
#include "toolkit/PresetIcon.hpp"

#include "toolkit/AppIconCache.hpp"
#include "toolkit/ViewServices.hpp"

namespace mufflin {

PresetIconPresenter::PresetIconPresenter(QObject* parent) : QObject(parent) {}

PresetIconPresenter::PresetIconPresenter(AppIconCache& icons, QObject* parent) : QObject(parent) {
    useIcons(icons);
}

void PresetIconPresenter::classBegin() {
    // QML calls classBegin before it assigns properties, so the icons are there when the first
    // setter runs update.
    useIcons(ViewServices::of(*this).icons());
}

void PresetIconPresenter::useIcons(AppIconCache& icons) {
    icons_ = &icons;
    // An app installed or gone changes what an app icon can show.
    connect(&icons, &AppIconCache::changed, this, &PresetIconPresenter::update);
}

// Has no test for an equal value, unlike the other setters, so each call emits both signals.
void PresetIconPresenter::setPreset(const QVariant& preset) {
    preset_ = preset;
    if (preset.metaType() == QMetaType::fromType<Preset>()) {
        const Preset::Icon icon = preset.value<Preset>().displayIcon();
        iconKind_ = icon.kindName();
        iconValue_ = icon.value;
    } else {
        // A value that does not convert to a map gives an empty one; the kind is then an empty
        // string and update falls back to the number.
        const QVariantMap fields = preset.toMap();
        iconKind_ = fields.value(QStringLiteral("iconKind")).toString();
        iconValue_ = fields.value(QStringLiteral("iconValue")).toString();
    }
    emit inputsChanged();
    update();
}

void PresetIconPresenter::setNumber(int number) {
    if (number_ == number) return;
    number_ = number;
    emit inputsChanged();
    update();
}

void PresetIconPresenter::setIsActive(bool active) {
    if (isActive_ == active) return;
    isActive_ = active;
    emit inputsChanged();
    update();
}

void PresetIconPresenter::setSize(double size) {
    if (size_ == size) return;
    size_ = size;
    emit inputsChanged();
    update();
}

void PresetIconPresenter::setDimsWhenOff(bool dims) {
    if (dimsWhenOff_ == dims) return;
    dimsWhenOff_ = dims;
    emit inputsChanged();
    update();
}

void PresetIconPresenter::setLook(Look* look) {
    if (look_ == look) return;
    // The old look must be let go, or its changes would go on reaching this presenter. The kind
    // does not depend on the look, so update is not needed here.
    if (look_) disconnect(look_, nullptr, this, nullptr);
    look_ = look;
    if (look_) connect(look_, &Look::changed, this, &PresetIconPresenter::changed);
    emit inputsChanged();
    emit changed();
}

void PresetIconPresenter::update() {
    Kind kind = Number;
    // A symbol without a name stays a number, and so does an app while there is no icon cache. The
    // icon is looked up at the current size, which is why setSize comes through here too.
    if (iconKind_ == QLatin1String("symbol") && !iconValue_.isEmpty())
        kind = Symbol;
    else if (iconKind_ == QLatin1String("app") && icons_ && icons_->bundleIcon(iconValue_, size_))
        kind = App; // an app that is not installed shows the number
    kind_ = kind;
    emit changed();
}

QString PresetIconPresenter::symbolName() const {
    if (kind_ == Symbol) return iconValue_;
    // Complements numberText: 7 gives "7.square.fill" here and no digits there, while 51 or 0
    // gives nothing here and its digits there.
    if (kind_ == Number && number_ >= 1 && number_ <= largestBadge)
        return QStringLiteral("%1.square.fill").arg(number_);
    return {};
}

QString PresetIconPresenter::numberText() const {
    return kind_ == Number && (number_ > largestBadge || number_ < 1) ? QString::number(number_) : QString();
}

QColor PresetIconPresenter::color() const {
    // Without a look the colour is an invalid QColor.
    if (!look_) return {};
    return isActive_ ? look_->lime() : look_->secondary();
}

} // namespace mufflin
