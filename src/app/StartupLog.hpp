#pragma once
// StartupLog: what the audio engine sees of the world, written to the log (stderr) at
// start-up and again whenever it changes: the output devices with their keys, the default
// output with its volume and mute, and the audio processes grouped by the app they belong
// to. A run on a scene shows at a glance what the program found and follows what happens.
//
// AudioWorldLog owns the two monitors and is their owner for now, until the volume model
// takes them over. main starts it with logAudioWorld(). Main thread.

#include "platform/hal/AudioTypes.hpp"

#include <QObject>
#include <QString>

#include <memory>

namespace mufflin {

using platform::hal::AudioObjectID;
class AudioProcessMonitor;
class OutputDeviceMonitor;

class AudioWorldLog : public QObject {
    Q_OBJECT
public:
    // Builds the monitors (processes first, then outputs) and logs what they see.
    explicit AudioWorldLog(QObject* parent = nullptr);
    ~AudioWorldLog() override;

    AudioProcessMonitor& processMonitor() { return *processes_; }
    OutputDeviceMonitor& outputMonitor() { return *outputs_; }

private:
    void logDevices() const;
    void logDefaultOutput();
    void logDefaultLevel();
    void logProcesses() const;
    QString levelText() const;

    std::unique_ptr<AudioProcessMonitor> processes_;
    std::unique_ptr<OutputDeviceMonitor> outputs_;
    AudioObjectID lastDefault_ = 0;
    QString lastLevel_;
};

// Starts logging the audio world on the running application and keeps following it until
// the application is about to quit. Call once, after the scene is loaded.
void logAudioWorld();

} // namespace mufflin
