#pragma once
// Preferences: the model's readers of the plain preference keys that the settings window
// writes, with the defaults, clamps and accepted values of the settings schema
// (SettingsSchema), and the stored enumerations of the appearance and input settings
// (StoredEnums). Any key may be missing
// or hold a value of the wrong kind, so every reader is defined for absent, mistyped and unknown values and
// none fails. Nothing here writes a key except the three start-up migrations. Holds only the
// store it is given and reads it on every call, so a reader is made where it is needed. Main thread.

#include "audio/EQ.hpp"
#include "model/StoredEnums.hpp"

#include <QString>

#include <optional>

namespace mufflin {

namespace platform {
class UserDefaults;
}

// Themes that bring their own panel background.
namespace apptheme {
bool setsPanelBackground(AppTheme theme);
} // namespace apptheme

class Preferences {
public:
    // The switches of the one global boost and equaliser that came before per-output sound:
    // written by the migrations, read when the output profiles start from them.
    static constexpr char legacyLouderKey[] = "macBoost";
    static constexpr char legacyEQOnKey[] = "macEQ";

    explicit Preferences(platform::UserDefaults& store) : store_(store) {}

    // Posted by the settings window with a Boolean (true while a look is previewed).
    static const QString& panelPreviewNotification();

    // Typed number, clamped to the schema's bounds.
    double scrollSpeed() const;
    double boostAmount() const;
    // "eqBass", "eqMids", "eqTreble", coercing, each within the schema's bounds.
    EQ eqGains() const;
    // The store's coercion of whatever the key holds; none only when the key is absent.
    std::optional<double> storedDouble(const QString& key) const;
    // Coercing; one of the schema's accepted values exactly, anything else the default.
    double breakMinutes() const;
    // False whenever "ducksDuringCalls" reads false; else "ducksDuringSystemCalls" as a
    // Boolean, true when absent or not a Boolean.
    bool ducksDuringSystemCalls() const;
    // Typed Boolean; true when absent or not a Boolean.
    bool storedBool(const QString& key) const;
    bool hotKeysEnabled() const;
    bool scrollsOnIcon() const;
    bool middleClickMutes() const;
    TrackpadEdge edgeSlideSide() const;
    EdgeSlideTarget edgeSlideTarget() const;
    // "liquidGlass" reads as automatic; absent or unknown gives dark.
    AppTheme theme() const;
    TrayIconStyle trayIconStyle() const;
    // marshmallow under the marshmallow theme, else the stored background (frosted when
    // absent or unknown).
    PanelBackground effectivePanelBackground() const;

    // One-time moves of old keys, run at start-up in this order before anything reads them.
    void migrateBoost();
    void migrateEQ();
    void migratePanelBackground();

private:
    platform::UserDefaults& store_;
};

} // namespace mufflin
