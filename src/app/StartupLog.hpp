#pragma once
// StartupLog: what the program sees of the world and what the volume model makes of it,
// written to the log (stderr) at start-up and again whenever it changes: the output
// devices with their keys, the default output with its volume and mute, the audio
// processes grouped by the app they belong to, the panel's app groups, every tap the
// model starts and stops, and the error the panel would show. A run on a scene shows at a
// glance what the program found and follows what happens.
//
// AudioWorldLog builds the whole model (the two monitors, then the VolumeController that
// takes them over) and observes it without changing anything; main starts it with
// logAudioWorld(). Main thread.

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
    // Builds the monitors (processes first, then outputs) and the volume model, and logs
    // what they see.
    explicit AudioWorldLog(QObject* parent = nullptr);
    ~AudioWorldLog() override;

    VolumeController& model() { return *model_; }
    AudioProcessMonitor& processMonitor() { return *processes_; }
    OutputDeviceMonitor& outputMonitor() { return *outputs_; }

private:
    struct LoggedTap {
        const ProcessTap* tap = nullptr;
        QString label;
    };

    void logDevices() const;
    void logDefaultOutput();
    void logDefaultLevel();
    void logProcesses() const;
    void logAppGroupsLater();
    void logAppGroups();
    void logTaps();
    void logError();
    void logStuck();
    QString levelText() const;
    QString tapLabel(quint32 processID) const;

    // The model owns the monitors; they are reached here from the start, before it exists.
    AudioProcessMonitor* processes_ = nullptr;
    OutputDeviceMonitor* outputs_ = nullptr;
    std::unique_ptr<VolumeController> model_;
    AudioObjectID lastDefault_ = 0;
    QString lastLevel_;
    QString lastGroups_;
    bool groupsPending_ = false;
    QMap<quint32, LoggedTap> loggedTaps_;
};

// Starts logging the audio world on the running application and keeps following it until
// the application is about to quit. Call once, after the scene is loaded.
void logAudioWorld();

} // namespace mufflin
