#pragma once
// SettingsPage: the twelve pages of the settings window, stored under "settingsPage" by
// their raw value (the case name, compared case-sensitively), with the title, symbol, tint
// and header subtitle each one shows. The sidebar lists the main group at the top and the
// bottom group at its foot. Pure functions of constant tables; any thread.

#include "toolkit/Palette.hpp"

#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace mufflin {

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

inline constexpr std::array<SettingsPage, 12> all{
    SettingsPage::appearance, SettingsPage::apps,  SettingsPage::controls, SettingsPage::breaks,
    SettingsPage::calls,      SettingsPage::boost, SettingsPage::eq,       SettingsPage::outputs,
    SettingsPage::presets,    SettingsPage::help,  SettingsPage::advanced, SettingsPage::about};
inline constexpr std::array<SettingsPage, 9> mainGroup{
    SettingsPage::appearance, SettingsPage::apps,    SettingsPage::controls,
    SettingsPage::breaks,     SettingsPage::calls,   SettingsPage::boost,
    SettingsPage::eq,         SettingsPage::outputs, SettingsPage::presets};
inline constexpr std::array<SettingsPage, 3> bottomGroup{SettingsPage::help, SettingsPage::advanced,
                                                         SettingsPage::about};

// The page every unknown or absent stored value reads as: the schema's default.
inline constexpr SettingsPage fallback = SettingsPage::appearance;

QString rawValue(SettingsPage page);
std::optional<SettingsPage> fromRaw(const QString& raw);
// A stored value: a string that names a page exactly, else the fallback.
SettingsPage fromStored(const QVariant& stored);

QString title(SettingsPage page);
QString symbol(SettingsPage page);
// The tint's hue; none for the grey pages (help, advanced, about).
std::optional<Palette::Hue> hue(SettingsPage page);
// The tint's colour property of the look ("violet", ..., "grey").
QString tintName(SettingsPage page);
QColor tint(SettingsPage page, ColorScheme scheme);
// The line under the page header's title; empty for the about page, which has no header.
QString subtitle(SettingsPage page);

} // namespace settingspage
} // namespace mufflin
