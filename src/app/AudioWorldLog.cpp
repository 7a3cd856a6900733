/*
 * Writes the outputs, audio processes, app groups and taps to the log once in the constructor,
 * then again from callbacks. Device, process, error and stuck-app changes are logged straight from
 * their signals, while a new default output, the app groups and the taps wait for a posted call on
 * the main loop. The level, the groups and the taps are compared with what was last logged
 * (lastLevel_, lastGroups_, loggedTaps_), so a signal that changes none of the text or taps writes
 * nothing. The device and process lists have no such check and are written whole each time.
 */
#include "app/AudioWorldLog.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "platform/Log.hpp"
#include "platform/Scheduler.hpp"

#include <QPointer>

#include <algorithm>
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

const platform::Logger& appsLog() {
    static const platform::Logger logger(QStringLiteral("Apps"));
    return logger;
}

// The taps' own lines are detail (info level); these follow them at the default level.
const platform::Logger& tapsLog() {
    static const platform::Logger logger(QStringLiteral("Taps"));
    return logger;
}

// Both flags are tested together first; otherwise a process that plays and records would be
// reported as playing only.
QString activity(const AudioProcess& p) {
    if (p.isPlaying && p.isUsingInput) return QStringLiteral("playing and recording");
    if (p.isPlaying) return QStringLiteral("playing");
    if (p.isUsingInput) return QStringLiteral("recording");
    return QStringLiteral("silent");
}

} // namespace

AudioWorldLog::AudioWorldLog(VolumeController& model, QObject* parent)
    : QObject(parent), model_(model), processes_(model.processes()), outputs_(model.devices()) {
    // These first calls also fill lastDefault_, lastLevel_, lastGroups_ and loggedTaps_, which the
    // callbacks connected below compare against.
    logDevices();
    logDefaultOutput();
    logProcesses();
    logAppGroups();
    logTaps();
    logError();
    logStuck();

    // The model owns the monitors' callbacks; the log follows their signals instead.
    const QPointer<AudioWorldLog> self(this);
    connect(&outputs_, &OutputDeviceMonitor::devicesChanged, this, [this] { logDevices(); });
    // The new default output's level is read after the signal: log it once it is in place.
    connect(&outputs_, &OutputDeviceMonitor::defaultDeviceIDChanged, this, [self] {
        platform::Scheduler::shared().post([self] {
            if (self) self->logDefaultOutput();
        });
    });
    // This is a plain function in a list, not a Qt connection, so destroying the log does not
    // disconnect it. The QPointer makes a call that comes later do nothing.
    outputs_.volumeObservers.push_back([self] {
        if (self) self->logDefaultLevel();
    });
    connect(&processes_, &AudioProcessMonitor::processesChanged, this, [this] { logProcesses(); });
    connect(&model_, &VolumeController::listRefreshed, this, [this] { logAppGroupsLater(); });
    connect(&model_, &VolumeController::tapsChanged, this, [this] { logTapsLater(); });
    connect(&model_, &VolumeController::errorMessageChanged, this, [this] { logError(); });
    connect(&model_, &VolumeController::stuckAppNameChanged, this, [this] { logStuck(); });
}

AudioWorldLog::~AudioWorldLog() = default;

void AudioWorldLog::logDevices() const {
    const auto& devices = outputs_.devices();
    if (devices.isEmpty()) {
        outputsLog().notice(QStringLiteral("No output devices"));
        return;
    }
    outputsLog().notice(QStringLiteral("Output devices (%1):").arg(devices.size()));
    for (const OutputDevice& d : devices) {
        // The id goes in first, then the name and transport in a single pass, so a device name
        // containing "%3" is not filled in by mistake.
        QString line = QStringLiteral("  %1 \"%2\" %3").arg(d.id).arg(d.name, d.transportName());
        if (d.dataSource) line += QStringLiteral(", source \"%1\"").arg(d.dataSource->name);
        outputsLog().notice(line + QStringLiteral(", key %1").arg(d.key()));
    }
}

// The text is both what is logged and what logDefaultLevel() compares, so its rounding decides
// which changes count. A volume of 0.426 becomes 42.6 and reads "volume 43%".
QString AudioWorldLog::levelText() const {
    QString text = QStringLiteral("volume %1%").arg(std::lround(outputs_.outputVolume() * 100));
    if (!outputs_.canSetVolume()) text += QStringLiteral(" (fixed)");
    if (!outputs_.isOutputMuted()) return text + QStringLiteral(", not muted");
    return text + (outputs_.isMuteHeld() ? QStringLiteral(", muted (held by the system)")
                                         : QStringLiteral(", muted"));
}

void AudioWorldLog::logDefaultOutput() {
    // Stored even when the device is not found below, so that later level changes are measured
    // against this output and not the one before it.
    lastLevel_ = levelText();
    const AudioObjectID id = lastDefault_ = outputs_.defaultDeviceID();
    for (const OutputDevice& d : outputs_.devices()) {
        if (d.id != id) continue;
        outputsLog().notice(QStringLiteral("Default output: %1 \"%2\", %3").arg(id).arg(d.name, lastLevel_));
        return;
    }
    // Reached when no listed device has the id: zero means there is no default at all, any other
    // value a default that devices() does not contain.
    outputsLog().notice(id ? QStringLiteral("Default output: %1, not a listed output").arg(id)
                           : QStringLiteral("No default output"));
}

void AudioWorldLog::logDefaultLevel() {
    // A new default output is logged whole once it is in place.
    if (outputs_.defaultDeviceID() != lastDefault_) return;
    const QString level = levelText();
    // A move from 0.501 to 0.504 reads "50%" both times and is not logged again.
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
    for (const AudioProcess& p : processes_.processes()) {
        // Processes without a bundle identifier are grouped by name, so two of them with the same
        // name count as one app.
        const QString id = p.bundleID.value_or(p.name);
        auto app = std::find_if(apps.begin(), apps.end(), [&](const App& a) { return a.id == id; });
        if (app == apps.end()) {
            apps.append({id, {}});
            // Appending may move the list's storage, so the iterator is taken afresh before it is
            // used.
            app = apps.end() - 1;
        }
        app->processes.append(p);
    }
    processesLog().notice(
        QStringLiteral("Audio processes: %1 in %2 apps").arg(processes_.processes().size()).arg(apps.size()));
    for (const App& app : apps) {
        // Each group received a process as soon as it was made, so there is a first one. It lends
        // the whole group its name, app pid and Dock note.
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

void AudioWorldLog::logAppGroupsLater() {
    // One pass changes up to four groups: log them once it is over.
    if (groupsPending_) return;
    groupsPending_ = true;
    platform::Scheduler::shared().post([self = QPointer<AudioWorldLog>(this)] {
        if (!self) return;
        // Cleared before logging, so a refresh that arrives from here on posts a new pass. Three
        // refreshes before this runs give one pass, which reads the groups as they are by then.
        self->groupsPending_ = false;
        self->logAppGroups();
    });
}

void AudioWorldLog::logAppGroups() {
    const auto names = [](const QList<AudioApp>& apps) {
        QStringList list;
        for (const AudioApp& app : apps)
            list << QStringLiteral("%1 (%2)").arg(app.name, app.id);
        return list.join(QStringLiteral(", "));
    };
    const VolumeController& m = model_;
    QStringList lines{QStringLiteral("App groups: %1 pinned, %2 playing, %3 quiet, %4 hidden")
                          .arg(m.pinnedApps().size())
                          .arg(m.playingApps().size())
                          .arg(m.silentApps().size())
                          .arg(m.hiddenApps().size())};
    const std::pair<const char*, const QList<AudioApp>*> groups[] = {{"Pinned", &m.pinnedApps()},
                                                                     {"Playing", &m.playingApps()},
                                                                     {"Quiet", &m.silentApps()},
                                                                     {"Hidden", &m.hiddenApps()}};
    // Empty groups get no line of their own; their zero still shows in the summary line.
    for (const auto& [title, apps] : groups)
        if (!apps->isEmpty()) lines << QStringLiteral("  %1: %2").arg(QLatin1String(title), names(*apps));
    const QString text = lines.join(u'\n');
    // The whole text is compared, so a changed order within a group is logged as well as a changed
    // member.
    if (text == lastGroups_) return;
    lastGroups_ = text;
    for (const QString& line : lines)
        appsLog().notice(line);
}

void AudioWorldLog::logTapsLater() {
    // A pass starts or stops many taps one at a time: log them once per turn of the loop, so
    // the log's work grows with the taps that changed, not with every change times every tap.
    if (tapsPending_) return;
    tapsPending_ = true;
    platform::Scheduler::shared().post([self = QPointer<AudioWorldLog>(this)] {
        if (!self) return;
        self->tapsPending_ = false;
        self->logTaps();
    });
}

void AudioWorldLog::logTaps() {
    // A tap replaced by another is a stop and a start.
    const auto& taps = model_.taps();
    for (auto it = loggedTaps_.begin(); it != loggedTaps_.end();) {
        const auto now = taps.find(it.key());
        // The log holds taps weakly and so does not keep them alive. If the process has a new tap,
        // or the old one is gone, lock() no longer matches, and the entry is dropped here and
        // logged as a start below.
        if (now != taps.end() && it->tap.lock() == now->second) {
            ++it;
            continue;
        }
        tapsLog().notice(QStringLiteral("Tap stopped for %1").arg(it->label));
        it = loggedTaps_.erase(it);
    }
    // Every entry left in loggedTaps_ is also in taps, so equal sizes mean nothing new. With 7 and
    // 8 logged and 7 and 9 running, 8 is erased, the sizes are 1 and 2, and 9 is logged as
    // started.
    if (std::size_t(loggedTaps_.size()) == taps.size()) return;

    // The names and pids of the processes, looked up once for all the new taps.
    QHash<quint32, QString> names;
    QHash<quint32, std::int32_t> pids;
    for (const AudioApp& app : model_.allApps())
        for (quint32 processID : app.processIDs)
            names.insert(processID, app.name);
    for (const AudioProcess& p : processes_.processes()) {
        pids.insert(p.id, p.pid);
        // The app's name from the model wins; a process's own name only fills a gap.
        if (!names.contains(p.id)) names.insert(p.id, p.name);
    }
    for (const auto& [processID, tap] : taps) {
        if (loggedTaps_.contains(processID)) continue;
        const QString label = QStringLiteral("%1 (process %2, pid %3)")
                                  .arg(names.value(processID), QString::number(processID),
                                       QString::number(pids.value(processID)));
        // The label is kept because the process may have left both lists by the time its tap
        // stops.
        loggedTaps_.insert(processID, {tap, label});
        const float gain = tap->render().targetGain();
        tapsLog().notice(QStringLiteral("Tap started for %1 on %2, gain %3")
                             .arg(label, tap->outputDevice().name, QString::number(double(gain), 'f', 3)));
    }
}

void AudioWorldLog::logError() {
    // A cleared message also raises the signal, but has no text and writes nothing.
    if (const auto& message = model_.errorMessage())
        tapsLog().notice(QStringLiteral("Panel error: %1").arg(*message));
}

void AudioWorldLog::logStuck() {
    if (const auto& name = model_.stuckAppName())
        tapsLog().notice(QStringLiteral("%1 plays as normal: its tap does not start").arg(*name));
}

} // namespace mufflin
