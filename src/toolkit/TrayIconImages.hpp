#pragma once
// TrayIconImages: the pictures of the tray icon. The stored icon style chooses the wave or
// the faders (the program's own artwork, 22 points square, in resources/images as the
// symbolic icons installed with it) or the speaker symbol, whose waves follow the output
// volume; a small orange dot in the top-right corner says that the permission to record
// other apps' sound is missing. The icon is drawn in one ink, as a template, chosen for what
// it sits on (inkFor); where nothing tells what that is, a thin rim of the opposite
// lightness runs around it (rimFor), so that it stands out from light and dark bars alike.
// Pure; any thread.

#include "model/Preferences.hpp"
#include "platform/tray/TrayIcon.hpp"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace mufflin {

namespace trayicon {

// The icon's side in points, and the pixel sizes sent to the tray (1× and 2×).
inline constexpr int iconPoints = 22;
inline constexpr int pixelSizes[] = {22, 44};

// The two inks of the icon: for a dark place and for a light one.
QColor lightInk();
QColor darkInk();

// Everything the picture depends on; the icon is drawn again only when this changes.
struct IconState {
    TrayIconStyle style = TrayIconStyle::wave;
    QString symbol; // the speaker symbol, for the speaker style
    bool badge = false;
    QColor ink = darkInk();
    std::optional<QColor> rim = std::nullopt;
    friend bool operator==(const IconState&, const IconState&) = default;
};

// The icon's ink: the colour the tray asks its icons to be drawn in, where it publishes one;
// else whichever of the two inks stands out more from what is behind the icon, where that
// can be seen; else the ink for the bar the tray is known to keep (light on a dark one);
// else the ink of the desktop's look.
QColor inkFor(const platform::TrayIcon::Backdrop& backdrop, bool darkDesktop);
// The rim around an icon in that ink: the other ink, where the tray tells neither the colour
// it asks for nor the one behind the icon, since a bar's colour known only by its kind or
// guessed from the desktop's look may be another (a theme of its own); else none.
std::optional<QColor> rimFor(const platform::TrayIcon::Backdrop& backdrop, const QColor& ink);
// The rim's width in points.
inline constexpr double rimPoints = 1;

// The symbolic icon a drawn style comes from, by its name in the icon theme; empty for the
// speaker.
QString artworkName(TrayIconStyle style);
// The installed themed icon that shows this state, for the trays that draw and colour themed
// icons themselves: the drawn styles without a badge; empty for any other state.
QString themedIconName(const IconState& state);

// The speaker symbol for the output's state: muted or at 0 slashed, then no, one, two or
// three waves from 0.1, 0.4 and 0.7 up.
QString speakerSymbol(float volume, bool muted);

// The icon at a pixel size (square).
QImage render(const IconState& state, int pixels);
// The artwork of a style in any colour, with no badge (the Appearance page's choices).
QImage renderIn(TrayIconStyle style, const QColor& color, int pixels);
// Every size the tray is given.
QList<QImage> renderAll(const IconState& state);

} // namespace trayicon
} // namespace mufflin
