/*
 * Turns a scene's "timeline" into a checked list of events in time order and plays it against the
 * simulated audio server. parse() checks each entry as written, sorts them, then checks the device
 * UIDs in the order things happen. setEvents() keeps the list, start() hands a copy to the play()
 * coroutine, and that sleeps until each event is due and passes it to apply(). apply() looks
 * processes and devices up at that moment, since they may have come or gone since the scene was
 * read.
 */
#include "simulated/SceneTimeline.hpp"

#include "platform/Log.hpp"
#include "platform/RawValues.hpp"
#include "platform/system/Applications.hpp"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace mufflin::platform {

namespace {

using Event = SceneTimeline::Event;
using Kind = Event::Kind;

// The words a scene may write for each kind; setDefault is the one whose word differs from its
// name. A new kind needs a row and a higher count here, a look at aboutProcess(), a word in
// parse()'s message and a case in apply().
constexpr RawValues<Kind, 9> kindNames{{{Kind::play, "play"},
                                        {Kind::stopPlaying, "stopPlaying"},
                                        {Kind::record, "record"},
                                        {Kind::stopRecording, "stopRecording"},
                                        {Kind::activate, "activate"},
                                        {Kind::addDevice, "addDevice"},
                                        {Kind::removeDevice, "removeDevice"},
                                        {Kind::setDefault, "setDefaultOutput"},
                                        {Kind::setVolume, "setVolume"}}};

// Decides which field parse() reads: these kinds carry a pid, addDevice a whole device and the
// rest a uid. A process kind left out of this list would be asked for a uid.
bool aboutProcess(Kind kind) {
    return kind == Kind::play || kind == Kind::stopPlaying || kind == Kind::record ||
           kind == Kind::stopRecording || kind == Kind::activate;
}

const Logger& sceneTimelineLog() {
    static const Logger logger(QStringLiteral("Scene"));
    return logger;
}

// How the log tells of a change to a process: its scene name, else its pid.
QString processName(const hal::SimulatedAudioServer& server, std::int32_t pid) {
    // allProcesses() also has the processes without an audio object, so an app that merely comes
    // to the front is logged by name too.
    for (const auto& p : server.allProcesses())
        if (p.pid == pid) return p.name.isEmpty() ? QStringLiteral("pid %1").arg(pid) : p.name;
    return QStringLiteral("pid %1").arg(pid);
}

// How the log tells of a device: its name, else its UID.
QString deviceName(const hal::SimulatedAudioServer& server, hal::AudioObjectID id, const QString& uid) {
    const auto device = server.device(id);
    return device && !device->name.isEmpty() ? device->name : uid;
}

} // namespace

std::optional<std::vector<Event>> SceneTimeline::parse(const QJsonObject& scene, QString* error) {
    // Gives back the empty result itself, so that a check can fail in one return statement; error
    // may be null.
    const auto fail = [&](const QString& where, const QString& what) -> std::optional<std::vector<Event>> {
        if (error) *error = where + QStringLiteral(": ") + what;
        return std::nullopt;
    };
    const QJsonValue timeline = scene.value(QLatin1String("timeline"));
    // An absent key is an empty timeline, while an explicit null is not undefined and fails the
    // array check.
    if (timeline.isUndefined()) return std::vector<Event>{};
    if (!timeline.isArray()) return fail(QStringLiteral("timeline"), QStringLiteral("expected an array"));

    // What the scene has: a change may name only those (and devices the timeline adds).
    QSet<std::int32_t> pids;
    for (const QJsonValue& p : scene.value(QLatin1String("processes")).toArray())
        pids.insert(p.toObject().value(QLatin1String("pid")).toInt());
    QSet<QString> uids;
    for (const QJsonValue& d : scene.value(QLatin1String("devices")).toArray())
        uids.insert(d.toObject().value(QLatin1String("uid")).toString());

    // Each entry as written, then in the order they happen: a change may name a device
    // that an earlier one adds.
    struct Entry {
        Event event;
        // The place as written in the scene: after the sort an entry's position no longer tells
        // which one to name in a message.
        QString where;
    };
    std::vector<Entry> entries;
    const QJsonArray written = timeline.toArray();
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QString where = QStringLiteral("timeline[%1]").arg(i);
        if (!written[i].isObject()) return fail(where, QStringLiteral("expected an object"));
        const QJsonObject json = written[i].toObject();
        Event event;
        const QJsonValue at = json.value(QLatin1String("at"));
        if (!at.isDouble() || !(at.toDouble() >= 0) || at.toDouble() > 86400)
            return fail(where + QStringLiteral(".at"),
                        QStringLiteral("expected a number of seconds from 0 to 86400"));
        event.at = at.toDouble();
        const auto kind = fromRawIn(kindNames, json.value(QLatin1String("event")).toString());
        if (!kind)
            return fail(
                where + QStringLiteral(".event"),
                QStringLiteral("expected \"play\", \"stopPlaying\", \"record\", \"stopRecording\", "
                               "\"activate\", \"addDevice\", \"removeDevice\", \"setDefaultOutput\" or "
                               "\"setVolume\""));
        event.kind = *kind;

        if (aboutProcess(event.kind)) {
            const QJsonValue pid = json.value(QLatin1String("pid"));
            // toInt() gives 0 for a number that is not a whole int, so the comparison turns 12.5
            // away instead of taking it for pid 0.
            if (!pid.isDouble() || pid.toDouble() != double(pid.toInt()) || !pids.contains(pid.toInt()))
                return fail(where + QStringLiteral(".pid"),
                            QStringLiteral("expected the pid of a scene process"));
            event.pid = pid.toInt();
        } else if (event.kind == Kind::addDevice) {
            QString problem;
            const auto device = hal::SimulatedAudioServer::parseDevice(
                json.value(QLatin1String("device")), where + QStringLiteral(".device"), &problem);
            if (!device) {
                // parseDevice() was given the place of the entry, so its message is handed on as
                // it stands and not through fail().
                if (error) *error = problem;
                return std::nullopt;
            }
            event.device = *device;
        } else {
            const QJsonValue uid = json.value(QLatin1String("uid"));
            if (!uid.isString())
                return fail(where + QStringLiteral(".uid"), QStringLiteral("expected a string"));
            event.uid = uid.toString();
            if (event.kind == Kind::setVolume) {
                const QJsonValue volume = json.value(QLatin1String("volume"));
                if (!volume.isDouble() || !(volume.toDouble() >= 0 && volume.toDouble() <= 1))
                    return fail(where + QStringLiteral(".volume"),
                                QStringLiteral("expected a volume from 0 to 1"));
                event.volume = float(volume.toDouble());
            }
        }
        entries.push_back({std::move(event), where});
    }
    // Stable, so that changes at the same second keep the scene's order: an addDevice at 5
    // followed by a setDefaultOutput at 5 for that device passes the check below.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.event.at < b.event.at; });

    std::vector<Event> events;
    for (Entry& entry : entries) {
        if (entry.event.kind == Kind::addDevice) {
            // uids only grows. A removeDevice does not take its UID out, so a later event may
            // still name a device that has gone; apply() then finds no object for it.
            uids.insert(entry.event.device.uid);
        } else if (!entry.event.uid.isEmpty() && !uids.contains(entry.event.uid)) {
            return fail(entry.where + QStringLiteral(".uid"),
                        QStringLiteral("expected the UID of a scene device, or of one added before"));
        }
        events.push_back(std::move(entry.event));
    }
    return events;
}

void SceneTimeline::setEvents(std::vector<Event> events) {
    // A running play has its own copy of the events and would go on with the old ones.
    stop();
    events_ = std::move(events);
}

void SceneTimeline::start(hal::SimulatedAudioServer& server, Applications& workspace) {
    playing_ = events_.empty() ? Task() : play(events_, &server, &workspace);
}

// The events come by value and so live in the coroutine's frame, where a setEvents() during a
// sleep cannot touch them. The server and workspace are plain pointers and must outlive the play.
Task SceneTimeline::play(std::vector<Event> events, hal::SimulatedAudioServer* server,
                         Applications* workspace) {
    // Times count from the start, whatever each change costs.
    const Seconds start = Scheduler::shared().now();
    for (const Event& event : events) {
        // If an event due at 5 is reached at 5.2, it sleeps for 0 and is made late; the next one,
        // due at 8, then sleeps 2.8, so delays do not add up.
        const bool waited = co_await sleepFor(std::max(0.0, start + event.at - Scheduler::shared().now()));
        if (!waited) co_return;
        apply(event, *server, *workspace);
    }
}

void SceneTimeline::apply(const Event& event, hal::SimulatedAudioServer& server, Applications& workspace) {
    // pid 0 means the event names no process. The result is a copy from before the change, and it
    // is empty for a process without an audio object, in which case running() does nothing.
    const auto process = event.pid ? server.process(server.processWithPID(event.pid)) : std::nullopt;
    const auto running = [&](bool playing, bool recording) {
        if (process) server.setProcessRunning(process->objectId, playing, recording);
    };
    const hal::AudioObjectID device =
        event.uid.isEmpty() ? hal::kUnknownObject : server.deviceWithUID(event.uid);
    switch (event.kind) {
    case Kind::play:
        sceneTimelineLog().info(QStringLiteral("%1 starts playing").arg(processName(server, event.pid)));
        // The server takes both flags in one call, so the other one is passed back as it was: an
        // app that is recording goes on recording when it starts to play.
        if (process) running(true, process->recording);
        break;
    case Kind::stopPlaying:
        sceneTimelineLog().info(QStringLiteral("%1 stops playing").arg(processName(server, event.pid)));
        if (process) running(false, process->recording);
        break;
    case Kind::record:
        sceneTimelineLog().info(QStringLiteral("%1 starts recording").arg(processName(server, event.pid)));
        if (process) running(process->playing, true);
        break;
    case Kind::stopRecording:
        sceneTimelineLog().info(QStringLiteral("%1 stops recording").arg(processName(server, event.pid)));
        if (process) running(process->playing, false);
        break;
    case Kind::activate:
        sceneTimelineLog().info(QStringLiteral("%1 comes to the front").arg(processName(server, event.pid)));
        // Goes by pid and not by the server's object, so it also works for a process that has no
        // audio object.
        workspace.activate(event.pid);
        break;
    case Kind::addDevice:
        sceneTimelineLog().info(QStringLiteral("%1 is connected").arg(event.device.name));
        server.addDevice(event.device);
        break;
    case Kind::removeDevice:
        // Logged before the removal, because deviceName() could no longer find the device's name
        // afterwards and would fall back to the UID.
        sceneTimelineLog().info(
            QStringLiteral("%1 is disconnected").arg(deviceName(server, device, event.uid)));
        server.removeDevice(device);
        break;
    case Kind::setDefault:
        sceneTimelineLog().info(
            QStringLiteral("%1 becomes the default output").arg(deviceName(server, device, event.uid)));
        server.setDefaultOutput(device);
        break;
    case Kind::setVolume: {
        sceneTimelineLog().info(
            QStringLiteral("The user sets %1 to %2%")
                .arg(deviceName(server, device, event.uid), QString::number(qRound(event.volume * 100))));
        // Every volume control the device has, as the system's slider moves them together.
        const auto state = server.device(device);
        if (!state) break;
        // The index in the list is the element number that setDeviceVolume() expects. Each call
        // publishes by itself, so listeners hear of each element whose value changes.
        for (std::uint32_t element = 0; element < state->volume.size(); ++element)
            if (state->volume[element].present) server.setDeviceVolume(device, element, event.volume);
        break;
    }
    }
}

} // namespace mufflin::platform
