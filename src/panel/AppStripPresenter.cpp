/*
 * Adapts the app card to the mixer's narrow strip. Hover and quiet state are kept here and
 * announced by stripChanged, which also follows the card's changed signal; volume, mute and play
 * state come from the app or the card's flags.
 */
#include "panel/AppStripPresenter.hpp"

#include "model/AppItem.hpp"
#include "toolkit/VolumeTrack.hpp"

namespace mufflin {

AppStripPresenter::Caption AppStripPresenter::captionFor(bool isMuted, bool isPlaying) {
    if (isMuted) return {QStringLiteral("Muted"), true};
    if (!isPlaying) return {QStringLiteral("Not playing"), false};
    return {};
}

bool AppStripPresenter::showsLevelFor(bool isQuiet, float volume) {
    // By what it reads: a level a hair under full shows as 100% too.
    return !isQuiet || volumetrack::percentText(volume) != QLatin1String("100%");
}

AppStripPresenter::AppStripPresenter(QObject* parent) : AppCardPresenter(parent) {
    // Pinning shows in the floating pin, which follows the card's state.
    connect(this, &CardPresenter::changed, this, &AppStripPresenter::stripChanged);
}

void AppStripPresenter::setQuiet(bool quiet) {
    if (quiet_ == quiet) return;
    quiet_ = quiet;
    emit stripChanged();
}

void AppStripPresenter::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    emit stripChanged();
}

bool AppStripPresenter::showsLevel() const {
    // Without an app the level counts as full, so a quiet strip shows no percentage.
    return showsLevelFor(quiet_, app() ? app()->volume() : 1.0f);
}

AppStripPresenter::Caption AppStripPresenter::caption() const {
    return captionFor(flags().isMuted, app() && app()->isPlaying());
}

RowActions::Summary AppStripPresenter::summary() const {
    // Works on a copy, so flags() still reports the pin for showsPin. A pinned and boosted app
    // gives the bolt; a pinned one with no other flag gives the ellipsis.
    Flags flags = this->flags();
    flags.isPinned = false;
    return summaryFor(flags);
}

} // namespace mufflin
