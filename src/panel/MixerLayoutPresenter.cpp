/*
 * Sizes the mixer row from its strip count and tracks which opened quiet app is shown. Both the
 * card count and the opened app lead to update(), which stores the new values before it signals,
 * so handlers read matching metrics.
 */
#include "panel/MixerLayoutPresenter.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

MixerLayoutPresenter::Metrics MixerLayoutPresenter::metricsFor(int apps, bool hasQuietStrip) {
    Metrics m;
    m.strips = std::max(0, apps) + 1 + (hasQuietStrip ? 1 : 0);
    // Past five strips the row scrolls rather than widening the panel.
    const int n = m.strips < 5 ? 4 : 5;
    m.width = n * stripWidth() + (n - 1) * stripSpacing() + 14;
    // A width of 304 gives floor(310 / 38) = 8 icons, 378 gives floor(384 / 38) = 10.
    m.perRow = std::max(1, int(std::floor((m.width + 6) / 38)));
    return m;
}

double MixerLayoutPresenter::scrollOffset(double stripRight, double viewWidth, double contentWidth) {
    // Held at zero or above so the clamp's bounds stay in order when the content is narrower than
    // the view. A strip ending at 500, in a view of 378 over content of 520, gives min(122, 142) =
    // 122.
    const double furthest = std::max(0.0, contentWidth - viewWidth);
    return std::clamp(stripRight - viewWidth, 0.0, furthest);
}

MixerLayoutPresenter::MixerLayoutPresenter(QObject* parent) : CardsLayoutPresenter(parent) {
    metrics_ = metricsFor(0, false);
    setPerRow(metrics_.perRow);
    connect(appCards(), &KeyedListModel::countChanged, this, &MixerLayoutPresenter::update);
    connect(this, &CardsLayoutPresenter::openQuietAppChanged, this, &MixerLayoutPresenter::update);
}

void MixerLayoutPresenter::update() {
    const Metrics now = metricsFor(appCards()->count(), hasQuietStrip());
    const bool divider = hasQuietStrip() && appCards()->count() > 0;
    if (now != metrics_ || divider != quietDivider_) {
        metrics_ = now;
        quietDivider_ = divider;
        setPerRow(now.perRow);
        emit metricsChanged();
    }
    // Only a strip that shows can be scrolled to; an opened id whose app is not quiet waits.
    const QString shown = hasQuietStrip() ? openQuietAppID() : QString();
    if (shown == shownQuietAppID_) return;
    // An empty id is stored too, so closing and reopening the same app scrolls again.
    shownQuietAppID_ = shown;
    if (!shown.isEmpty()) emit scrollToQuietStrip();
}

} // namespace mufflin
