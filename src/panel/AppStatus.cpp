/*
 * Composes the status line from plain inputs and holds the shared WaveformPulse for as long as the
 * waveform moves. The setters of the inputs go through assign, which stores, settles the hold and
 * then announces; the look affects colours alone, so setLook has its own path.
 */
#include "panel/AppStatus.hpp"

#include "panel/WaveformPulse.hpp"
#include "platform/OutsideText.hpp"

namespace mufflin {

// Gives back a hold still open, so that holds and releases on the shared pulse stay paired.
AppStatusPresenter::~AppStatusPresenter() {
    if (holdsPulse_) WaveformPulse::shared().release();
}

template <class T> void AppStatusPresenter::assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    followPulse();
    emit changed();
}

// Acts on a change of movesWaveform alone, so repeated inputs cannot take a second hold. Example:
// muting a playing app while animating makes it false, so the pulse is released and waveformLevel
// turns to -1.
void AppStatusPresenter::followPulse() {
    const bool moves = movesWaveform();
    if (moves == holdsPulse_) return;
    // Set before the signal below, because waveformLevel reads it.
    holdsPulse_ = moves;
    WaveformPulse& pulse = WaveformPulse::shared();
    if (moves) {
        pulse.hold();
        connect(&pulse, &WaveformPulse::levelChanged, this, &AppStatusPresenter::waveformLevelChanged);
    } else {
        disconnect(&pulse, nullptr, this, nullptr);
        pulse.release();
    }
    emit waveformLevelChanged();
}

double AppStatusPresenter::waveformLevel() const {
    return holdsPulse_ ? WaveformPulse::shared().level() : -1;
}

void AppStatusPresenter::setIsPlaying(bool playing) {
    assign(isPlaying_, playing);
}
void AppStatusPresenter::setIsMuted(bool muted) {
    assign(isMuted_, muted);
}
void AppStatusPresenter::setIsBoosted(bool boosted) {
    assign(isBoosted_, boosted);
}
void AppStatusPresenter::setOutput(const QString& output) {
    assign(output_, output);
}
void AppStatusPresenter::setAnimating(bool animating) {
    assign(animating_, animating);
}

void AppStatusPresenter::setLook(Look* look) {
    if (look_ == look) return;
    if (look_) disconnect(look_, nullptr, this, nullptr);
    look_ = look;
    if (look_) connect(look_, &Look::changed, this, &AppStatusPresenter::changed);
    emit changed();
}

QString AppStatusPresenter::stateText() const {
    // Muted wins over playing: a muted app is not heard.
    if (isMuted_) return QStringLiteral("Muted");
    return isPlaying_ ? QStringLiteral("Playing") : QStringLiteral("Not playing");
}

QColor AppStatusPresenter::stateColor() const {
    if (!look_) return {};
    return isMuted_ ? look_->muted() : look_->secondary();
}

QString AppStatusPresenter::boostedText() const {
    return isBoosted_ ? QStringLiteral("\u00B7 Boosted") : QString();
}

QString AppStatusPresenter::outputText() const {
    return output_.isEmpty() ? QString() : QStringLiteral("\u00B7 ") + platform::shownName(output_);
}

} // namespace mufflin
