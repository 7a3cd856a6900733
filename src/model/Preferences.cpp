#include "model/Preferences.hpp"

#include "platform/UserDefaults.hpp"

#include <QtGlobal>

namespace mufflin {

namespace {

platform::UserDefaults& store() {
    return platform::UserDefaults::standard();
}

template <class E, std::size_t N>
std::optional<E> fromRawIn(const std::array<E, N>& all, QString (*rawValue)(E), const QString& raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

// The store's string reading, so a stored number reads as its decimal text.
QString storedString(const QString& key) {
    return store().stringForKey(key).value_or(QString());
}

} // namespace

QString apptheme::rawValue(AppTheme theme) {
    switch (theme) {
    case AppTheme::automatic:
        return QStringLiteral("auto");
    case AppTheme::light:
        return QStringLiteral("light");
    case AppTheme::dark:
        return QStringLiteral("dark");
    case AppTheme::liquidGlass:
        return QStringLiteral("liquidGlass");
    case AppTheme::marshmallow:
        return QStringLiteral("marshmallow");
    }
    return {};
}
std::optional<AppTheme> apptheme::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}
bool apptheme::setsPanelBackground(AppTheme theme) {
    return theme == AppTheme::liquidGlass || theme == AppTheme::marshmallow;
}

QString panelbackground::rawValue(PanelBackground background) {
    switch (background) {
    case PanelBackground::frosted:
        return QStringLiteral("frosted");
    case PanelBackground::solid:
        return QStringLiteral("solid");
    case PanelBackground::tinted:
        return QStringLiteral("tinted");
    case PanelBackground::clear:
        return QStringLiteral("clear");
    case PanelBackground::marshmallow:
        return QStringLiteral("marshmallow");
    }
    return {};
}
std::optional<PanelBackground> panelbackground::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}

QString menubaricon::rawValue(MenuBarIcon icon) {
    switch (icon) {
    case MenuBarIcon::wave:
        return QStringLiteral("wave");
    case MenuBarIcon::faders:
        return QStringLiteral("faders");
    case MenuBarIcon::speaker:
        return QStringLiteral("speaker");
    }
    return {};
}
std::optional<MenuBarIcon> menubaricon::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}

QString popoverlayout::rawValue(PopoverLayout layout) {
    switch (layout) {
    case PopoverLayout::cards:
        return QStringLiteral("cards");
    case PopoverLayout::mixer:
        return QStringLiteral("mixer");
    }
    return {};
}
std::optional<PopoverLayout> popoverlayout::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}

QString trackpadedge::rawValue(TrackpadEdge edge) {
    switch (edge) {
    case TrackpadEdge::left:
        return QStringLiteral("left");
    case TrackpadEdge::right:
        return QStringLiteral("right");
    }
    return {};
}
std::optional<TrackpadEdge> trackpadedge::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}

QString edgeslidetarget::rawValue(EdgeSlideTarget target) {
    switch (target) {
    case EdgeSlideTarget::frontApp:
        return QStringLiteral("frontApp");
    case EdgeSlideTarget::mac:
        return QStringLiteral("mac");
    }
    return {};
}
std::optional<EdgeSlideTarget> edgeslidetarget::fromRaw(const QString& raw) {
    return fromRawIn(all, rawValue, raw);
}

const QString& Preferences::panelPreviewNotification() {
    static const QString name = QStringLiteral("MufflinPanelPreview");
    return name;
}

double Preferences::scrollSpeed() {
    return qBound(0.25, store().numberValue(QStringLiteral("scrollSpeed")).value_or(1.0), 4.0);
}

double Preferences::boostAmount() {
    return qBound(minBoostAmount, store().numberValue(QStringLiteral("boostAmount")).value_or(0.1),
                  maxBoostAmount);
}

EQ Preferences::eqGains() {
    const auto gain = [](const char* key, double fallback) {
        return qBound(-12.0, storedDouble(QLatin1String(key)).value_or(fallback), 12.0);
    };
    EQ eq;
    eq.bass = gain("eqBass", 6);
    eq.mids = gain("eqMids", 0);
    eq.treble = gain("eqTreble", 0);
    return eq;
}

std::optional<double> Preferences::storedDouble(const QString& key) {
    if (!store().contains(key)) return std::nullopt;
    return store().doubleForKey(key);
}

double Preferences::breakMinutes() {
    const double minutes = storedDouble(QStringLiteral("breakMinutes")).value_or(15);
    for (double accepted : {5.0, 10.0, 15.0, 30.0, 60.0})
        if (minutes == accepted) return minutes;
    return 15;
}

bool Preferences::ducksDuringSystemCalls() {
    if (!store().boolForKey(QStringLiteral("ducksDuringCalls"))) return false;
    return store().boolValue(QStringLiteral("ducksDuringSystemCalls")).value_or(true);
}

bool Preferences::storedBool(const QString& key) {
    return store().boolValue(key).value_or(true);
}

bool Preferences::hotKeysEnabled() {
    return storedBool(QStringLiteral("hotKeys"));
}

bool Preferences::scrollsOnIcon() {
    return storedBool(QStringLiteral("scrollsOnIcon"));
}

bool Preferences::middleClickMutes() {
    return store().boolValue(QStringLiteral("middleClickMutes")).value_or(true);
}

TrackpadEdge Preferences::edgeSlideSide() {
    return storedString(QStringLiteral("edgeSlideSide")) == QLatin1String("left") ? TrackpadEdge::left
                                                                                  : TrackpadEdge::right;
}

EdgeSlideTarget Preferences::edgeSlideTarget() {
    return storedString(QStringLiteral("edgeSlideTarget")) == QLatin1String("mac")
               ? EdgeSlideTarget::mac
               : EdgeSlideTarget::frontApp;
}

AppTheme Preferences::theme() {
    const auto theme = apptheme::fromRaw(storedString(QStringLiteral("theme")));
    if (!theme) return AppTheme::dark;
    // A stored glass theme shows the automatic look.
    if (*theme == AppTheme::liquidGlass) return AppTheme::automatic;
    return *theme;
}

MenuBarIcon Preferences::menuBarIcon() {
    return menubaricon::fromRaw(storedString(QStringLiteral("menuBarIcon"))).value_or(MenuBarIcon::wave);
}

PanelBackground Preferences::effectivePanelBackground() {
    if (theme() == AppTheme::marshmallow) return PanelBackground::marshmallow;
    return panelbackground::fromRaw(storedString(QStringLiteral("panelBackground")))
        .value_or(PanelBackground::frosted);
}

void Preferences::migrateBoost() {
    const QString key = QStringLiteral("maxBoost");
    const auto amount = store().numberValue(key);
    if (!amount) return; // a mistyped value is left for the user to see
    if (*amount > 0.001) {
        store().set(QStringLiteral("boostAmount"), *amount);
        store().set(QStringLiteral("macBoost"), true);
    }
    store().remove(key);
}

void Preferences::migrateEQ() {
    const QString bass = QStringLiteral("bassBoost");
    if (store().contains(bass)) {
        // Copied unchanged; the clamp applies when it is read.
        store().set(QStringLiteral("eqBass"), store().doubleForKey(bass));
        store().set(QStringLiteral("eqMids"), 0.0);
        store().set(QStringLiteral("eqTreble"), 0.0);
        store().remove(bass);
    }
    const QString macBass = QStringLiteral("macBassBoost");
    if (store().contains(macBass)) {
        store().set(QStringLiteral("macEQ"), store().boolForKey(macBass));
        store().remove(macBass);
    }
}

void Preferences::migratePanelBackground() {
    const QString key = QStringLiteral("panelBackground");
    if (store().stringValue(key) != QStringLiteral("clear")) return;
    store().remove(key);
    store().set(QStringLiteral("theme"), QStringLiteral("liquidGlass"));
}

} // namespace mufflin
