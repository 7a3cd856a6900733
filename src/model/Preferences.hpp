#pragma once
// Preferences: the model's readers of the plain preference keys that the settings window
// writes, with the defaults, clamps and accepted values of the settings schema
// (SettingsSchema), and the stored enumerations of the appearance and input settings. Any key may be missing
// or hold a value of the wrong kind, so every reader is defined for absent, mistyped and unknown values and
// none fails. Nothing here writes a key except the three start-up migrations. Holds only the
// store it is given and reads it on every call, so a reader is made where it is needed. Main thread.

#include "audio/EQ.hpp"
#include "platform/NotificationCenter.hpp"

#include <QString>

#include <array>
#include <optional>

namespace mufflin {

namespace platform {
class UserDefaults;
}

// Each stored enumeration is kept as its raw string and made from one by exact,
// case-sensitive comparison; a string that matches no raw value gives no value.

enum class AppTheme { automatic, light, dark, liquidGlass, marshmallow };
namespace apptheme {
inline constexpr std::array<AppTheme, 5> all{AppTheme::automatic, AppTheme::light, AppTheme::dark,
                                             AppTheme::liquidGlass, AppTheme::marshmallow};
QString rawValue(AppTheme theme); // automatic is "auto"
std::optional<AppTheme> fromRaw(const QString& raw);
// Themes that bring their own panel background.
bool setsPanelBackground(AppTheme theme);
} // namespace apptheme

enum class PanelBackground { frosted, solid, tinted, clear, marshmallow };
namespace panelbackground {
inline constexpr std::array<PanelBackground, 5> all{PanelBackground::frosted, PanelBackground::solid,
                                                    PanelBackground::tinted, PanelBackground::clear,
                                                    PanelBackground::marshmallow};
QString rawValue(PanelBackground background);
std::optional<PanelBackground> fromRaw(const QString& raw);
} // namespace panelbackground

enum class TrayIconStyle { wave, faders, speaker };
namespace trayiconstyle {
inline constexpr std::array<TrayIconStyle, 3> all{TrayIconStyle::wave, TrayIconStyle::faders,
                                                  TrayIconStyle::speaker};
QString rawValue(TrayIconStyle icon);
std::optional<TrayIconStyle> fromRaw(const QString& raw);
} // namespace trayiconstyle

// Read by the panel and the settings window straight from "popoverLayout" (absent or
// unknown: cards).
enum class PopoverLayout { cards, mixer };
namespace popoverlayout {
inline constexpr std::array<PopoverLayout, 2> all{PopoverLayout::cards, PopoverLayout::mixer};
QString rawValue(PopoverLayout layout);
std::optional<PopoverLayout> fromRaw(const QString& raw);
} // namespace popoverlayout

enum class TrackpadEdge { left, right };
namespace trackpadedge {
inline constexpr std::array<TrackpadEdge, 2> all{TrackpadEdge::left, TrackpadEdge::right};
QString rawValue(TrackpadEdge edge);
std::optional<TrackpadEdge> fromRaw(const QString& raw);
} // namespace trackpadedge

enum class EdgeSlideTarget { frontApp, mac };
namespace edgeslidetarget {
inline constexpr std::array<EdgeSlideTarget, 2> all{EdgeSlideTarget::frontApp, EdgeSlideTarget::mac};
QString rawValue(EdgeSlideTarget target);
std::optional<EdgeSlideTarget> fromRaw(const QString& raw);
} // namespace edgeslidetarget

class Preferences {
public:
    explicit Preferences(platform::UserDefaults& store) : store_(store) {}

    // Posted by the settings window: true while a look is previewed, false when it ends.
    static constexpr platform::Notification<bool> panelPreview{"MufflinPanelPreview"};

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
