#pragma once
// SettingsPage: what each of the twelve pages of the settings window shows: the title,
// symbol, tint and header subtitle. The enumeration and the raw values it is stored by under
// "settingsPage" are in StoredEnums. The sidebar lists the main group at the top and the
// bottom group at its foot. Pure functions of constant tables; any thread.

#include "model/SettingsSchema.hpp"
#include "toolkit/Palette.hpp"

#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace mufflin {

namespace settingspage {

inline constexpr std::array<SettingsPage, 9> mainGroup{
    SettingsPage::appearance, SettingsPage::apps,    SettingsPage::controls,
    SettingsPage::breaks,     SettingsPage::calls,   SettingsPage::boost,
    SettingsPage::eq,         SettingsPage::outputs, SettingsPage::presets};
inline constexpr std::array<SettingsPage, 3> bottomGroup{SettingsPage::help, SettingsPage::advanced,
                                                         SettingsPage::about};

// The page every unknown or absent stored value reads as: the schema's default.
inline constexpr SettingsPage fallback = settings::settingsPage.fallback;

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
