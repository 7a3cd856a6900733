#pragma once
// QuietBreakGuard: lowers the default output's volume after a long quiet spell or an
// absence, so that sound does not come back too loud.
//
// Made once by the volume controller with its two monitors; the controller lets it
// reschedule after every process refresh and re-read its settings on every user-defaults
// change. Main thread only.
//
// This is the interface the volume controller calls; the countdown and the away and wake
// checks behind it are not here yet.

#include <QObject>

namespace mufflin {

class AudioProcessMonitor;
class OutputDeviceMonitor;

class QuietBreakGuard : public QObject {
    Q_OBJECT
public:
    QuietBreakGuard(AudioProcessMonitor& processes, OutputDeviceMonitor& devices, QObject* parent = nullptr);
    ~QuietBreakGuard() override;

    // Starts, keeps or cancels the countdown from the current playing state.
    void schedule();
    // Re-reads the settings; a change restarts the countdown.
    void reloadSettings();

private:
    AudioProcessMonitor& processes_;
    OutputDeviceMonitor& devices_;
};

} // namespace mufflin
