/*
 * Turns the controller's active taps into rows of readable text, one per tap, and refreshes them
 * on a timer while the presenter is active. Changing the controller or the active flag goes
 * through restart(), which cancels the running loop before it starts another, so two loops never
 * tick side by side. Turning it off stops the refreshes but leaves the last rows in place.
 */
#include "panel/DiagnosticsPresenter.hpp"

#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"

namespace mufflin {

QString DiagnosticsPresenter::routeLine(const QString& processName, const QString& deviceName,
                                        const QString& transport) {
    return platform::shownName(processName) + QStringLiteral(" \u2192 ") + platform::shownName(deviceName) +
           QStringLiteral(" (") + transport + QLatin1Char(')');
}

// For example, 512 frames at 48000 Hz last about 10.67 ms, which formatLine rounds to 11. The
// negated test also catches a NaN rate, which "sampleRate <= 0" would let through.
double DiagnosticsPresenter::milliseconds(std::uint32_t frames, double sampleRate) {
    // A rate that could not be read is 0: no division by it.
    if (!(sampleRate > 0)) return 0;
    return double(frames) / sampleRate * 1000;
}

QString DiagnosticsPresenter::formatLine(const ProcessTap::Stats& s) {
    return QString::asprintf("%.1f kHz \u00B7 %u frames \u00B7 Mufflin adds ~%.0f ms \u00B7 output ~%.0f ms",
                             s.sampleRate / 1000, unsigned(s.bufferFrames),
                             milliseconds(s.bufferFrames, s.sampleRate),
                             milliseconds(s.outputLatencyFrames, s.sampleRate));
}

QString DiagnosticsPresenter::healthLine(const ProcessTap::Stats& s) {
    return QString::asprintf("%u cycles \u00B7 %u gaps \u00B7 %u mismatches", unsigned(s.ioCycles),
                             unsigned(s.discontinuities), unsigned(s.frameMismatches));
}

DiagnosticsPresenter::DiagnosticsPresenter(QObject* parent) : QObject(parent) {}

VolumeController* DiagnosticsPresenter::controller() const {
    return controller_;
}

void DiagnosticsPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    controller_ = controller;
    emit controllerChanged();
    restart();
}

void DiagnosticsPresenter::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    restart();
}

void DiagnosticsPresenter::restart() {
    ticking_.cancel();
    if (!active_) return;
    // Fills the rows at once, since the loop sleeps for a whole interval before its own first
    // refresh.
    refresh();
    ticking_ = ticking();
}

Task DiagnosticsPresenter::ticking() {
    // The presenter can be destroyed while the coroutine sleeps, so after each wait the guarded
    // pointer is checked before it is used.
    QPointer<DiagnosticsPresenter> self(this);
    for (;;) {
        const bool slept = co_await sleepFor(interval);
        if (!slept || !self) co_return;
        self->refresh();
    }
}

// Rows are keyed by process id, so a process keeps its row while its figures change. Without a
// controller the list is emptied.
void DiagnosticsPresenter::refresh() {
    QList<KeyedListModel::Row> rows;
    if (controller_)
        for (const VolumeController::ActiveTap& tap : controller_->activeTaps())
            rows << KeyedListModel::Row{
                QString::number(tap.process.id),
                QVariant::fromValue(
                    TapDiagnostics{routeLine(tap.process.name, tap.device.name, tap.device.transportName()),
                                   formatLine(tap.stats), healthLine(tap.stats), warns(tap.stats)})};
    const bool wasEmpty = isEmpty();
    rows_.update(rows);
    if (wasEmpty != isEmpty()) emit isEmptyChanged();
}

} // namespace mufflin
