#include "panel/AppStripPresenter.hpp"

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

RowActions::Summary AppStripPresenter::summary() const {
    return summaryFor({isMuted(), isInCall(), isBoosted(), isAppEQOn(), false});
}

} // namespace mufflin
