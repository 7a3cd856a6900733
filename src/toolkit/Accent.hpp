#pragma once
// Accent: the accent colour the user picks on the appearance page (stored under "accent"),
// and its five colour roles, each with a dark and a light value. Graphite is monochrome
// (it reads as the text colour), violet and bubblegum are hues. Also the muted colour of
// icons, round buttons and strip captions, which bubblegum turns red. Pure functions of
// constant tables; any thread.

#include "model/StoredEnums.hpp"
#include "toolkit/Palette.hpp"

#include <QString>

#include <array>

namespace mufflin {

// The enumeration and its raw values are in StoredEnums.
namespace accent {
// The stored choice: anything but the three raw values (absent, "", "VIOLET") is graphite.
Accent fromStored(const QString& raw);

enum class Role {
    color,     // the accent itself: track fills, badges, tips, the footer
    softFill,  // a soft background in the accent's hue (settings window)
    tint,      // the tint of controls drawn in the system tint
    iconColor, // behind the output's speaker symbol
    trackColor // the hairline around the track's knob
};
inline constexpr std::array<Role, 5> roles{Role::color, Role::softFill, Role::tint, Role::iconColor,
                                           Role::trackColor};

const AdaptiveColor& color(Accent accent, Role role);
// The muted colour: a red for bubblegum, the palette's quiet grey otherwise.
const AdaptiveColor& muted(Accent accent);
} // namespace accent

} // namespace mufflin
