/*
 * Builds the fonts and the table of animation curves that QML reads through one theme object, and
 * keeps that object's colours in step with the settings. Changes to the stored theme, the stored
 * accent or the application's colour scheme all lead to the same re-read, which writes into the
 * one look object that the views hold. An engine's instance takes its store from the engine's
 * ViewServices, so these must be attached before a view first uses the theme.
 */
#include "toolkit/Theme.hpp"

#include "model/Preferences.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Marshmallow.hpp"
#include "toolkit/ViewServices.hpp"

#include <QFontDatabase>
#include <QMetaProperty>

namespace mufflin {

QFont TextStyles::font(double pixels, int weight) {
    QFont font(family());
    // QFont takes whole pixel sizes above zero, so the size is rounded and then held at 1 or more:
    // 12.5 becomes 13, and 0.3 rounds to 0 and becomes 1.
    font.setPixelSize(qMax(1, int(std::lround(pixels))));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont TextStyles::code() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

// Each motion gets the table as its parent, which deletes it, so the plain member pointers need no
// cleanup.
MotionTable::MotionTable(QObject* parent)
    : QObject(parent), content_(Motion::spring({0.28, 1}, this)), toggle_(Motion::spring({0.25, 1}, this)),
      valueText_(Motion::spring({0.2, 1}, this)), overlayLevel_(Motion::spring({0.15, 1}, this)),
      mixer_(Motion::spring({0.3, 1}, this)), clusterExpand_(Motion::spring({0.35, 0.8}, this)),
      clusterFold_(Motion::spring({0.28, 1}, this)), trackValue_(Motion::easeOut(0.12, 0, this)),
      hover_(Motion::easeOut(0.12, 0, this)), stripHover_(Motion::easeOut(0.15, 0, this)),
      tipOutline_(Motion::easeOut(0.2, 0, this)), checklistRow_(Motion::easeOut(0.2, 0, this)),
      sheet_(Motion::easeInOut(0.2, this)), cardIn_(Motion::easeOut(0.18, 0.1, this)),
      cardOut_(Motion::easeOut(0.1, 0, this)),
      panelResize_(Motion::bezier(0.28, {0.2, 0.8}, {0.2, 1.0}, 0, this)),
      bubbleIn_(Motion::easeInOut(0.3, this)), bubbleOut_(Motion::easeInOut(0.2, this)),
      overlayIn_(Motion::easeInOut(0.12, this)), overlayOut_(Motion::easeInOut(0.3, this)) {}

Motion* MotionTable::byName(const QString& name) const {
    const int index = metaObject()->indexOfProperty(name.toLatin1().constData());
    // An unknown name gives -1, and a property inherited from QObject, such as objectName, has an
    // index below the offset; both return null, so only the table's own properties reach the cast.
    if (index < metaObject()->propertyOffset()) return nullptr;
    return metaObject()->property(index).read(this).value<Motion*>();
}

QStringList MotionTable::names() const {
    QStringList list;
    // Starting at the offset leaves out objectName, so byName() accepts each name listed.
    for (int i = metaObject()->propertyOffset(); i < metaObject()->propertyCount(); ++i)
        list << QLatin1String(metaObject()->property(i).name());
    return list;
}

Theme::Theme(platform::UserDefaults& store, QObject* parent) : QObject(parent), store_(store) {
    store_.observe(this, {settings::name(settings::theme), settings::name(settings::accent)},
                   [this] { follow(); });
    connect(&AppLook::shared(), &AppLook::colorSchemeChanged, this, &Theme::follow);
    // Fills the look once at construction, so it doesn't wait for a first change.
    follow();
}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*) {
    return new Theme(ViewServices::of(*engine).store());
}

ColorScheme Theme::colorSchemeInForce() {
    return AppLook::shared().colorSchemeInForce();
}

void Theme::follow() {
    const AppTheme theme = Preferences(store_).theme();
    // The stored theme and the application's scheme decide dark or light together, so a change in
    // either has to come through here.
    look_.setDark(AppLook::colorSchemeFor(theme, AppLook::shared().colorScheme()) == ColorScheme::dark);
    look_.setAccent(settings::current(settings::accent, store_));
    look_.setMarshmallow(theme == AppTheme::marshmallow);
}

QColor Theme::marshmallowBase() {
    return MarshmallowPalette::base();
}
QColor Theme::marshmallowInk() {
    return MarshmallowPalette::ink();
}
QColor Theme::marshmallowBerry() {
    return MarshmallowPalette::berry();
}

} // namespace mufflin
