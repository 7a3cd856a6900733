/*
 * Writes the state of the audio devices and processes to the log, first in full and then again as
 * the two monitors report changes. The lists of devices and processes are rewritten whole, while
 * the default output is remembered as an id and a level text, so that a volume report is written
 * only when that text differs. logDefaultOutput() sets this pair and logDefaultLevel() compares
 * against it, so the first runs before the second is hooked up. logAudioWorld() ties the object's
 * life to the application's.
 */
#include "app/StartupLog.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/Log.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace mufflin {

namespace {

const platform::Logger& outputsLog() {
    static const platform::Logger logger(QStringLiteral("Outputs"));
    return logger;
}

const platform::Logger& processesLog() {
    static const platform::Logger logger(QStringLiteral("Processes"));
    return logger;
}

// Both flags are tested together first; otherwise a process that plays and records would read as
// just playing.
QString activity(const AudioProcess& p) {
    if (p.isPlaying && p.isUsingInput) return QStringLiteral("playing and recording");
    if (p.isPlaying) return QStringLiteral("playing");
    if (p.isUsingInput) return QStringLiteral("recording");
    return QStringLiteral("silent");
}

} // namespace

AudioWorldLog::AudioWorldLog(QObject* parent)
    : QObject(parent), processes_(std::make_unique<AudioProcessMonitor>()),
      outputs_(std::make_unique<OutputDeviceMonitor>()) {
    logDevices();
    logDefaultOutput();
    logProcesses();

    // These two callbacks are plain closures that Qt does not disconnect when this object dies, so
    // they check a weak pointer. The signal connections have this object as context and end with
    // it.
    const QPointer<AudioWorldLog> self(this);
    connect(outputs_.get(), &OutputDeviceMonitor::devicesChanged, this, [this] { logDevices(); });
    outputs_->onDefaultDeviceChange = [self] {
        if (self) self->logDefaultOutput();
    };
    outputs_->volumeObservers.push_back([self] {
        if (self) self->logDefaultLevel();
    });
    connect(processes_.get(), &AudioProcessMonitor::processesChanged, this, [this] { logProcesses(); });
}

AudioWorldLog::~AudioWorldLog() = default;

void AudioWorldLog::logDevices() const {
    const auto& devices = outputs_->devices();
    if (devices.isEmpty()) {
        outputsLog().notice(QStringLiteral("No output devices"));
        return;
    }
    outputsLog().notice(QStringLiteral("Output devices (%1):").arg(devices.size()));
    for (const OutputDevice& d : devices) {
        // The name and transport go in by one arg() call, so a "%3" inside a name is not replaced
        // by the transport.
        QString line = QStringLiteral("  %1 \"%2\" %3").arg(d.id).arg(d.name, d.transportName());
        if (d.dataSource) line += QStringLiteral(", source \"%1\"").arg(d.dataSource->name);
        outputsLog().notice(line + QStringLiteral(", key %1").arg(d.key()));
    }
}

QString AudioWorldLog::levelText() const {
    // Rounded to a whole percent: 0.456 and 0.459 both give 46%, so a move between them leaves the
    // text unchanged and logs nothing.
    QString text = QStringLiteral("volume %1%").arg(std::lround(outputs_->outputVolume() * 100));
    if (!outputs_->canSetVolume()) text += QStringLiteral(" (fixed)");
    if (!outputs_->isOutputMuted()) return text + QStringLiteral(", not muted");
    return text + (outputs_->isMuteHeld() ? QStringLiteral(", muted (held by the system)")
                                          : QStringLiteral(", muted"));
}

void AudioWorldLog::logDefaultOutput() {
    // Both values are stored before the search, so they are current even when the id matches no
    // listed device or is 0, which is logged as no default output.
    lastLevel_ = levelText();
    const AudioObjectID id = lastDefault_ = outputs_->defaultDeviceID();
    for (const OutputDevice& d : outputs_->devices()) {
        if (d.id != id) continue;
        outputsLog().notice(QStringLiteral("Default output: %1 \"%2\", %3").arg(id).arg(d.name, lastLevel_));
        return;
    }
    outputsLog().notice(id ? QStringLiteral("Default output: %1, not a listed output").arg(id)
                           : QStringLiteral("No default output"));
}

void AudioWorldLog::logDefaultLevel() {
    // A new default output is logged whole once it is in place.
    if (outputs_->defaultDeviceID() != lastDefault_) return;
    const QString level = levelText();
    if (level == lastLevel_) return;
    lastLevel_ = level;
    outputsLog().notice(QStringLiteral("Default output now at %1").arg(level));
}

void AudioWorldLog::logProcesses() const {
    // Grouped by app id (the bundle identifier, else the name), in the monitor's name order.
    struct App {
        QString id;
        QList<AudioProcess> processes;
    };
    QList<App> apps;
    for (const AudioProcess& p : processes_->processes()) {
        const QString id = p.bundleID.value_or(p.name);
        auto app = std::find_if(apps.begin(), apps.end(), [&](const App& a) { return a.id == id; });
        if (app == apps.end()) {
            apps.append({id, {}});
            // append() may move the list's storage, which invalidates the old iterator, so it is
            // taken again at the new last entry.
            app = apps.end() - 1;
        }
        app->processes.append(p);
    }
    processesLog().notice(QStringLiteral("Audio processes: %1 in %2 apps")
                              .arg(processes_->processes().size())
                              .arg(apps.size()));
    for (const App& app : apps) {
        // An entry gets its first process as soon as it is made, so first() never meets an empty
        // list.
        const AudioProcess& first = app.processes.first();
        QStringList members;
        for (const AudioProcess& p : app.processes)
            members << QStringLiteral("pid %1 %2").arg(p.pid).arg(activity(p));
        // One pass, so a name with a "%" in it stays as it is.
        processesLog().notice(QStringLiteral("  %1 (%2, app pid %3%4): %5")
                                  .arg(first.name, app.id, QString::number(first.appPID),
                                       first.isRegularApp ? QString() : QStringLiteral(", no Dock icon"),
                                       members.join(QStringLiteral(", "))));
    }
}

void logAudioWorld() {
    auto* app = QCoreApplication::instance();
    assert(app && "the audio world is logged on a running application");
    // The application is also the parent; the weak pointer below makes the delete do nothing if
    // the object is already gone.
    auto* log = new AudioWorldLog(app);
    // Gone before main's scheduler, audio server and stores, which outlive the event loop
    // but not the application object.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [log = QPointer<AudioWorldLog>(log)] { delete log; });
}

} // namespace mufflin
