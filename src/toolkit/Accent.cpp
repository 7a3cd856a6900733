/*
 * Maps the stored accent choice to an enumerator, and an enumerator with a role to a pair of dark
 * and light colours. The colours live in function-local statics, built on first use and handed out
 * by reference.
 */
#include "toolkit/Accent.hpp"

#include "model/SettingsSchema.hpp"

namespace mufflin {
namespace {

// Dark comes first, and both arguments have the same type, so a swapped pair would still compile.
AdaptiveColor pair(QColor dark, QColor light) {
    return {dark, light};
}

} // namespace

Accent accent::fromStored(const QString& raw) {
    return settings::chosen(settings::accent, raw);
}

const AdaptiveColor& accent::color(Accent which, Role role) {
    // Rows follow the order of Accent and columns that of Role, because the enumerators are cast
    // straight to indices without a range check. Bubblegum's tint is the third pair of the third
    // row. Reordering either enumeration means reordering this table.
    static const std::array<std::array<AdaptiveColor, 5>, 3> table{{
        // graphite
        {{pair(srgb(0.922, 0.914, 0.933), srgb(0.165, 0.153, 0.188)),
          pair(srgb(0.235, 0.235, 0.25), srgb(0.886, 0.878, 0.902)),
          pair(srgb(0.58, 0.57, 0.6), srgb(0.165, 0.153, 0.188)),
          pair(srgb(0.353, 0.349, 0.376), srgb(0.227, 0.216, 0.251)),
          pair(srgb(0, 0, 0, 0.3), srgb(0, 0, 0, 0))}},
        // violet: the asset colours
        {{Palette::accentColor(), Palette::accentTint(), Palette::accentColor(), Palette::accentColor(),
          pair(QColor(Qt::transparent), QColor(Qt::transparent))}},
        // bubblegum
        {{pair(srgb(1.0, 0.663, 0.835), srgb(0.937, 0.38, 0.651)),
          pair(srgb(0.329, 0.18, 0.259), srgb(0.988, 0.886, 0.937)),
          pair(srgb(0.871, 0.384, 0.627), srgb(0.91, 0.333, 0.62)),
          pair(srgb(0.871, 0.384, 0.627), srgb(0.91, 0.333, 0.62)),
          pair(srgb(0, 0, 0, 0.2), srgb(0, 0, 0, 0))}},
    }};
    return table[std::size_t(which)][std::size_t(role)];
}

const AdaptiveColor& accent::muted(Accent which) {
    static const AdaptiveColor red{srgb(1.0, 0.33, 0.30), srgb(0.82, 0.16, 0.16)};
    return which == Accent::bubblegum ? red : Palette::quiet();
}

} // namespace mufflin
