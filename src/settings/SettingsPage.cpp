/*
 * Answers each question about a page from one constant table, whose row is found by using the
 * page's enumeration value as an index. Title, symbol and subtitle are read straight from the row,
 * while the tint's name and colour both branch on the row's optional hue and so agree on which
 * pages are grey.
 */
#include "settings/SettingsPage.hpp"

namespace mufflin::settingspage {
namespace {

// The text pointers refer to string literals, which live as long as the program, so rows can be
// handed out by reference.
struct Row {
    SettingsPage page;
    const char* title;
    const char* symbol;
    std::optional<Palette::Hue> hue;
    const char* subtitle;
};

using Hue = Palette::Hue;

// clang-format off
constexpr std::array<Row, 12> table{{
    {SettingsPage::appearance, "Appearance", "paintbrush.fill", Hue::violet,
     "How Mufflin looks in the tray and when it opens"},
    {SettingsPage::apps, "Apps", "square.grid.2x2.fill", Hue::red,
     "Where each app sits in the panel, how it plays and which output it plays on"},
    {SettingsPage::controls, "Controls", "computermouse.fill", Hue::blue,
     "Scrolling, shortcuts, the tray icon and the trackpad"},
    {SettingsPage::breaks, "Breaks", "cup.and.saucer.fill", Hue::green,
     "Come back to a sensible volume, not the one you left at"},
    {SettingsPage::calls, "Calls", "phone.fill", Hue::yellow,
     "Hear people clearly when music or videos are playing"},
    {SettingsPage::boost, "Boost", "bolt.fill", Hue::orange,
     "Go past your computer's maximum when something is too quiet"},
    {SettingsPage::eq, "EQ", "slider.vertical.3", Hue::teal,
     "Shape the sound: more bass, clearer voices, softer highs"},
    {SettingsPage::outputs, "Outputs", "hifispeaker.2.fill", Hue::pink,
     "Give your speakers and headphones their own sound"},
    {SettingsPage::presets, "Presets", "square.stack.3d.up.fill", Hue::lime,
     "Switch a set of volumes at once, by hand, when an app opens or uses the microphone"},
    {SettingsPage::help, "Help & Feedback", "questionmark.bubble.fill", std::nullopt,
     "Something wrong, or an idea? Every message is read."},
    {SettingsPage::advanced, "Advanced", "wrench.and.screwdriver.fill", std::nullopt,
     "Starting up, and checking what Mufflin is doing"},
    {SettingsPage::about, "About", "info", std::nullopt, ""},
}};
// clang-format on

const Row& row(SettingsPage page) {
    // The index is not checked: the rows must stand in the enumeration's order, and a page added
    // there needs its row at the same place. Value 0 reads the Appearance row and 11 the About
    // row; a larger value would read past the table.
    return table[std::size_t(page)];
}

} // namespace

SettingsPage fromStored(const QVariant& stored) {
    // The schema entry brings the fallback with it, so no default is repeated here.
    return settings::chosen(settings::settingsPage, stored);
}

QString title(SettingsPage page) {
    return QString::fromUtf8(row(page).title);
}

QString symbol(SettingsPage page) {
    return QLatin1String(row(page).symbol);
}

std::optional<Palette::Hue> hue(SettingsPage page) {
    return row(page).hue;
}

QString tintName(SettingsPage page) {
    const auto h = hue(page);
    // The same name for each page without a hue: Calls gives the name of yellow, About gives
    // "grey".
    return h ? Palette::hueName(*h) : QStringLiteral("grey");
}

QColor tint(SettingsPage page, ColorScheme scheme) {
    const auto h = hue(page);
    // A hue is resolved for the colour scheme; the grey is the same whatever the scheme.
    return h ? Palette::hue(*h).resolved(scheme) : Palette::grey();
}

QString subtitle(SettingsPage page) {
    return QString::fromUtf8(row(page).subtitle);
}

} // namespace mufflin::settingspage
