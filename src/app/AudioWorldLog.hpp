#pragma once
// AudioWorldLog: what the program sees of the world and what the volume model makes of it,
// written to the log (stderr) at start-up and again whenever it changes: the output
// devices with their keys, the default output with its volume and mute, the audio
// processes grouped by the app they belong to, the panel's app groups, every tap the
// model starts and stops, and the error the panel would show. A run on a scene shows at a
// glance what the program found and follows what happens.
//
// It only observes: Application builds the model (the two monitors, then the SoundModel
// whose VolumeController takes them over), then gives it to a log that it owns for as long
// as the model lives. The log changes nothing. Main thread.

#include "platform/hal/AudioTypes.hpp"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace mufflin {

using platform::hal::AudioObjectID;
class AudioProcessMonitor;
class OutputDeviceMonitor;
class ProcessTap;
class VolumeController;

class AudioWorldLog : public QObject {
    Q_OBJECT
public:
    // Logs what the model and its monitors see now, then follows their changes. The model
    // outlives the log.
    explicit AudioWorldLog(VolumeController& model, QObject* parent = nullptr);
    ~AudioWorldLog() override;

private:
    struct LoggedTap {
        std::weak_ptr<const ProcessTap> tap;
        QString label;
    };

    void logDevices() const;
    void logDefaultOutput();
    void logDefaultLevel();
    void logProcesses() const;
    void logAppGroupsLater();
    void logAppGroups();
    void logTapsLater();
    void logTaps();
    void logError();
    void logStuck();
    QString levelText() const;

    VolumeController& model_;
    AudioProcessMonitor& processes_;
    OutputDeviceMonitor& outputs_;
    AudioObjectID lastDefault_ = 0;
    QString lastLevel_;
    QString lastGroups_;
    bool groupsPending_ = false;
    bool tapsPending_ = false;
    QMap<quint32, LoggedTap> loggedTaps_;
};

} // namespace mufflin
