#pragma once
// WaveformPulse: the beat of the "Playing" waveform. While at least one status line holds
// it (its app plays and the panel shows), it lights the waveform's bars one more at a time,
// a step every stepInterval, and starts over after the last; with no holder it stops and
// wakes nothing. Whole steps rather than a smooth animation: the panel draws a frame only
// when a bar changes, a few times a second. Every line reads the one shared pulse, so they
// move together and share their frames. Main thread.

#include "platform/Task.hpp"

#include <QObject>

namespace mufflin {

class WaveformPulse final : public QObject {
    Q_OBJECT

public:
    static constexpr int steps = 5;
    static constexpr Seconds stepInterval = 0.24;

    static WaveformPulse& shared();

    // The level the moving waveform lights: 1/steps at the first step, 1 at the last.
    double level() const { return double(step_ + 1) / steps; }
    bool isRunning() const { return holders_ > 0; }

    // The pulse beats while any hold is taken; each hold is released once.
    void hold();
    void release();

signals:
    void levelChanged();

private:
    WaveformPulse() = default;
    static Task beat(WaveformPulse* pulse);

    int holders_ = 0;
    int step_ = 0;
    Task beat_;
};

} // namespace mufflin
