#pragma once
// StoredEnums: the enumerations the settings store keeps by raw value (the look, the panel's
// background and layout, the tray icon, the trackpad edge and what it changes, the accent, the
// settings window's page), each with the one table of its cases and their raw values. The
// settings schema offers exactly a table's raw values as its key's choices and reads a stored
// choice back through the same table, so a case is a choice and a choice is a case. Raw values
// are compared exactly (case-sensitive); a string that matches none gives no case. Plain
// constants; any thread.

#include "platform/RawValues.hpp"

#include <QString>

#include <optional>

namespace mufflin {

// The table's readers for one enumeration, in its own namespace.
#define MUFFLIN_STORED_ENUM_READERS(Enum)                                                                    \
    inline constexpr auto all = platform::casesOf(raws);                                                     \
    inline QString rawValue(Enum value) {                                                                    \
        return platform::rawValueIn(raws, value);                                                            \
    }                                                                                                        \
    inline std::optional<Enum> fromRaw(const QString& raw) {                                                 \
        return platform::fromRawIn(raws, raw);                                                               \
    }

enum class AppTheme { automatic, light, dark, liquidGlass, marshmallow };
namespace apptheme {
inline constexpr platform::RawValues<AppTheme, 5> raws{{{AppTheme::automatic, "auto"},
                                                        {AppTheme::light, "light"},
                                                        {AppTheme::dark, "dark"},
                                                        {AppTheme::liquidGlass, "liquidGlass"},
                                                        {AppTheme::marshmallow, "marshmallow"}}};
MUFFLIN_STORED_ENUM_READERS(AppTheme)
} // namespace apptheme

enum class PanelBackground { frosted, solid, tinted, clear, marshmallow };
namespace panelbackground {
inline constexpr platform::RawValues<PanelBackground, 5> raws{
    {{PanelBackground::frosted, "frosted"},
     {PanelBackground::solid, "solid"},
     {PanelBackground::tinted, "tinted"},
     {PanelBackground::clear, "clear"},
     {PanelBackground::marshmallow, "marshmallow"}}};
MUFFLIN_STORED_ENUM_READERS(PanelBackground)
} // namespace panelbackground

enum class TrayIconStyle { wave, faders, speaker };
namespace trayiconstyle {
inline constexpr platform::RawValues<TrayIconStyle, 3> raws{
    {{TrayIconStyle::wave, "wave"}, {TrayIconStyle::faders, "faders"}, {TrayIconStyle::speaker, "speaker"}}};
MUFFLIN_STORED_ENUM_READERS(TrayIconStyle)
} // namespace trayiconstyle

enum class PopoverLayout { cards, mixer };
namespace popoverlayout {
inline constexpr platform::RawValues<PopoverLayout, 2> raws{
    {{PopoverLayout::cards, "cards"}, {PopoverLayout::mixer, "mixer"}}};
MUFFLIN_STORED_ENUM_READERS(PopoverLayout)
} // namespace popoverlayout

enum class TrackpadEdge { left, right };
namespace trackpadedge {
inline constexpr platform::RawValues<TrackpadEdge, 2> raws{
    {{TrackpadEdge::left, "left"}, {TrackpadEdge::right, "right"}}};
MUFFLIN_STORED_ENUM_READERS(TrackpadEdge)
} // namespace trackpadedge

enum class EdgeSlideTarget { frontApp, mac };
namespace edgeslidetarget {
inline constexpr platform::RawValues<EdgeSlideTarget, 2> raws{
    {{EdgeSlideTarget::frontApp, "frontApp"}, {EdgeSlideTarget::mac, "mac"}}};
MUFFLIN_STORED_ENUM_READERS(EdgeSlideTarget)
} // namespace edgeslidetarget

enum class Accent { graphite, violet, bubblegum };
namespace accent {
inline constexpr platform::RawValues<Accent, 3> raws{
    {{Accent::graphite, "graphite"}, {Accent::violet, "violet"}, {Accent::bubblegum, "bubblegum"}}};
MUFFLIN_STORED_ENUM_READERS(Accent)
} // namespace accent

// The pages of the settings window, stored by the case name.
enum class SettingsPage {
    appearance,
    apps,
    controls,
    breaks,
    calls,
    boost,
    eq,
    outputs,
    presets,
    help,
    advanced,
    about
};
namespace settingspage {
inline constexpr platform::RawValues<SettingsPage, 12> raws{{{SettingsPage::appearance, "appearance"},
                                                             {SettingsPage::apps, "apps"},
                                                             {SettingsPage::controls, "controls"},
                                                             {SettingsPage::breaks, "breaks"},
                                                             {SettingsPage::calls, "calls"},
                                                             {SettingsPage::boost, "boost"},
                                                             {SettingsPage::eq, "eq"},
                                                             {SettingsPage::outputs, "outputs"},
                                                             {SettingsPage::presets, "presets"},
                                                             {SettingsPage::help, "help"},
                                                             {SettingsPage::advanced, "advanced"},
                                                             {SettingsPage::about, "about"}}};
MUFFLIN_STORED_ENUM_READERS(SettingsPage)
} // namespace settingspage

#undef MUFFLIN_STORED_ENUM_READERS

} // namespace mufflin
