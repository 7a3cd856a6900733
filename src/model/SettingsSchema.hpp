#pragma once
// SettingsSchema: every setting the settings window, the panel and the features read from the
// defaults store, described once: its key, its kind, its default and its bounds or accepted
// values. Everyone who reads, writes, clamps or offers a setting takes them from here, so a
// key's name, a default or a limit is written in one place. A choice's accepted values are
// its enumeration's raw values (StoredEnums), read back into a case through the same table.
//
// Two reading rules, because stored files in the wild hold both typed and hand-edited values:
//   - read (typed): a value counts only when stored as the key's kind; an absent key, a value
//     of another kind, a non-finite number, a whole number out of range or a raw value that
//     names no choice reads as the default;
//   - readCoerced: the store's own conversion of whatever is stored (a string "30" is 30),
//     then the same bounds; only an absent key reads as the default. The features that have
//     always read their numbers and switches this way keep doing so.
// Reading never writes. Plain constants and pure functions but current() and coerced(), which
// read the store they are given (or the installed standard store, for the readers not yet
// handed one); main thread for those.

#include "model/StoredEnums.hpp"

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>
#include <vector>

namespace mufflin {

namespace platform {
class UserDefaults;
}

// One stored key as the table holds it, for code that goes over every key (the QML binding
// object, tests). A number outside min...max is clamped; with accepted values, any other
// number reads as the default. A whole number must be whole and in range.
struct SettingKey {
    enum class Kind { boolean, number, integer, choice };
    QString name;
    Kind kind;
    QVariant fallback;
    double min = 0, max = 0;
    std::vector<double> accepted;
    QStringList choices;

    QVariant read(const QVariant& stored) const;
    QVariant readCoerced(const QVariant& stored) const;
};

namespace settings {

// The descriptions, as constants code can name and use in constant expressions.
struct Flag {
    const char* key;
    bool fallback;
};
struct Number {
    const char* key;
    double fallback, min, max;
    std::span<const double> accepted = {};
};
struct Whole {
    const char* key;
    int fallback, min, max;
};
// A stored enumeration: its choices are the raw values of its table, in the table's order.
template <class E> struct Choice {
    const char* key;
    E fallback;
    std::span<const std::pair<E, const char*>> values;
};

namespace choices {
inline constexpr double breakMinutes[]{5, 10, 15, 30, 60};
} // namespace choices

// Appearance.
inline constexpr Choice<AppTheme> theme{"theme", AppTheme::dark, apptheme::raws};
inline constexpr Choice<PanelBackground> panelBackground{"panelBackground", PanelBackground::frosted,
                                                         panelbackground::raws};
inline constexpr Choice<Accent> accent{"accent", Accent::graphite, accent::raws};
inline constexpr Choice<PopoverLayout> popoverLayout{"popoverLayout", PopoverLayout::cards,
                                                     popoverlayout::raws};
inline constexpr Choice<TrayIconStyle> menuBarIcon{"menuBarIcon", TrayIconStyle::wave, trayiconstyle::raws};
// Controls.
inline constexpr Number scrollSpeed{"scrollSpeed", 1, 0.25, 4};
inline constexpr Flag scrollsOnIcon{"scrollsOnIcon", true};
inline constexpr Flag middleClickMutes{"middleClickMutes", true};
inline constexpr Flag hotKeys{"hotKeys", true};
inline constexpr Flag edgeSlide{"edgeSlide", false};
inline constexpr Choice<TrackpadEdge> edgeSlideSide{"edgeSlideSide", TrackpadEdge::right, trackpadedge::raws};
inline constexpr Choice<EdgeSlideTarget> edgeSlideTarget{"edgeSlideTarget", EdgeSlideTarget::frontApp,
                                                         edgeslidetarget::raws};
inline constexpr Number edgeSlideWidth{"edgeSlideWidth", 0.08, 0.04, 0.16};
// Panel.
inline constexpr Flag keepsPanelOpen{"keepsPanelOpen", false};
inline constexpr Flag showsDiagnostics{"showsDiagnostics", false};
inline constexpr Whole panelTip{"panelTip", 3, 0, 3}; // slider, buttons, settings, done
// Calls, breaks, outputs, boost and EQ.
inline constexpr Flag ducksDuringCalls{"ducksDuringCalls", false};
inline constexpr Number duckLevel{"duckLevel", 0.3, 0, 0.8};
inline constexpr Flag ducksDuringSystemCalls{"ducksDuringSystemCalls", true};
inline constexpr Flag ducksDuringScreenSharing{"ducksDuringScreenSharing", false};
inline constexpr Flag lowersVolumeAfterBreak{"lowersVolumeAfterBreak", false};
inline constexpr Number breakMinutes{"breakMinutes", 15, 5, 60, choices::breakMinutes};
inline constexpr Number breakVolume{"breakVolume", 0.4, 0.1, 0.8};
inline constexpr Flag keepsAppLevelsPerOutput{"keepsAppLevelsPerOutput", false};
inline constexpr Flag acceptedBoostTerms{"acceptedBoostTerms", false};
inline constexpr Number boostAmount{"boostAmount", 0.1, 0.05, 1};
inline constexpr Number eqBass{"eqBass", 6, -12, 12};
inline constexpr Number eqMids{"eqMids", 0, -12, 12};
inline constexpr Number eqTreble{"eqTreble", 0, -12, 12};
// First run and windows.
inline constexpr Flag hasSeenWelcome{"hasSeenWelcome", false};
inline constexpr Flag hasOpenedSettings{"hasOpenedSettings", false};
inline constexpr Flag gettingStartedHidden{"gettingStartedHidden", false};
inline constexpr Flag startedChangingApp{"startedChangingApp", false};
inline constexpr Flag startedPinningApp{"startedPinningApp", false};
inline constexpr Choice<SettingsPage> settingsPage{"settingsPage", SettingsPage::appearance,
                                                   settingspage::raws};

// Every key above, in this order.
const std::vector<SettingKey>& keys();
// The key of that name, or none.
const SettingKey* key(QAnyStringView name);

inline QString name(const Flag& s) {
    return QLatin1String(s.key);
}
inline QString name(const Number& s) {
    return QLatin1String(s.key);
}
inline QString name(const Whole& s) {
    return QLatin1String(s.key);
}
template <class E> QString name(const Choice<E>& s) {
    return QLatin1String(s.key);
}

// A stored value of a choice by the typed rule: the case its raw value names, else the
// default.
template <class E> E chosen(const Choice<E>& s, const QVariant& stored) {
    if (stored.typeId() != QMetaType::QString) return s.fallback;
    return platform::fromRawIn(s.values, stored.toString()).value_or(s.fallback);
}

// A key of the table as the installed store holds it now, by the typed rule; invalid for a
// name the table does not know.
QVariant current(const QString& name);

// Typed accessors by the typed rule, from the installed store.
bool current(const Flag& s);
double current(const Number& s);
int current(const Whole& s);
template <class E> E current(const Choice<E>& s) {
    return chosen(s, current(name(s)));
}

// The same by the coercing rule.
bool coerced(const Flag& s);
double coerced(const Number& s);
// The same from a store of the caller's.
QVariant current(const QString& name, const platform::UserDefaults& store);
bool current(const Flag& s, const platform::UserDefaults& store);
double current(const Number& s, const platform::UserDefaults& store);
int current(const Whole& s, const platform::UserDefaults& store);
template <class E> E current(const Choice<E>& s, const platform::UserDefaults& store) {
    return chosen(s, current(name(s), store));
}
bool coerced(const Flag& s, const platform::UserDefaults& store);
double coerced(const Number& s, const platform::UserDefaults& store);

} // namespace settings

} // namespace mufflin
