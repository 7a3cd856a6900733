// PipeWireAudioServer: the calls, the listeners, and what the graph looks like to them.
// Taps, aggregate devices and IO procedures are in PipeWireAudioServerTaps.cpp.
#include "platform/pipewire/PipeWireAudioServerState.hpp"

#include "platform/Scheduler.hpp"
#include "platform/system/DesktopEntries.hpp"
#include "platform/system/ProcessTable.hpp"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mufflin::platform::pipewire {

using namespace hal;

namespace {

// Listeners are matched on the whole address, so a change has to carry exactly the scope and
// element a listener registered with. System object and process properties answer only in the
// global scope at the main element, which is what this fills in.
constexpr PropertyAddress systemAddress(std::uint32_t selector) {
    return {selector, kScopeGlobal, kMainElement};
}

bool isStream(const std::string& mediaClass) {
    return mediaClass == "Stream/Output/Audio" || mediaClass == "Stream/Input/Audio";
}

// Compared as whole strings, so a class that merely begins with "Audio/Sink" does not count. A
// duplex node counts because it can play as well as capture.
bool isSink(const Node& node) {
    const std::string mediaClass = node.mediaClass();
    return mediaClass == "Audio/Sink" || mediaClass == "Audio/Duplex";
}

// Missing text and text that is not a number both give 0. Callers looking for a pid therefore
// treat anything not above 0 as "not reported" and try the next place.
std::int32_t toInt(const std::string& text) {
    return text.empty() ? 0 : std::atoi(text.c_str());
}

bool contains(const std::string& haystack, const char* needle) {
    return QString::fromStdString(haystack).contains(QLatin1String(needle), Qt::CaseInsensitive);
}

} // namespace

float scalarFromLinear(float linear) {
    return linear <= 0 ? 0.0f : std::cbrt(linear);
}
// The inverse of scalarFromLinear inside 0 to 1: 0.5 gives 0.125. Scalars outside are clamped
// first, so 1.2 gives a gain of 1 and a write cannot boost a sink above that.
float linearFromScalar(float scalar) {
    const float s = std::clamp(scalar, 0.0f, 1.0f);
    return s * s * s;
}

// Takes the first rule that matches, so the order of the tests decides. `device` may be null for a
// node that no device backs; the node's own property wins and the device's only fills in an empty
// one.
std::uint32_t transportOf(const Properties& node, const Properties* device) {
    const auto fromEither = [&](const char* key) -> std::string {
        const std::string& value = property(node, key);
        return !value.empty() || !device ? value : property(*device, key);
    };
    const std::string api = fromEither("device.api");
    const std::string bus = fromEither("device.bus");
    const std::string text = property(node, "node.name") + " " + property(node, "node.description") + " " +
                             (device ? property(*device, "device.description") : std::string());
    if (api == "bluez5" || bus == "bluetooth") return kTransportBluetooth;
    if (contains(property(node, "node.name"), "raop_sink") || api == "raop") return kTransportAirPlay;
    // The name tests come before the bus tests because an HDMI output usually sits on a sound card
    // on the PCI bus: with bus "pci" and "hdmi" in its name it must answer HDMI, not built-in.
    if (contains(text, "hdmi")) return kTransportHDMI;
    if (contains(text, "displayport")) return kTransportDisplayPort;
    if (bus == "usb") return kTransportUSB;
    if (bus == "thunderbolt") return kTransportThunderbolt;
    if (bus == "pci" || bus == "isa" || property(device ? *device : node, "device.form-factor") == "internal")
        return kTransportBuiltIn;
    if (!device) return kTransportVirtual; // a sink of software, such as a null sink
    // There is a device, but nothing it reports matched a rule above; 0 leaves the transport
    // undecided.
    return 0;
}

// ---- Life --------------------------------------------------------------------------------

PipeWireAudioServer::PipeWireAudioServer(QString remote)
    : remote_(std::move(remote)), snapshot_(std::make_unique<Snapshot>()), io_(std::make_unique<IO>()) {
    // Created in the body, after the snapshot and the IO state, because its callback runs
    // graphChanged, which uses both.
    graph_ = std::make_unique<PipeWireGraph>([this] { graphChanged(); }, remote_);
}

PipeWireAudioServer::~PipeWireAudioServer() {
    {
        // The graph's lock is taken before mutex_, here as in setVolume and setDefaultOutput.
        // Taking them the other way round anywhere would let two threads wait for each other.
        PipeWireGraph::Lock lock(*graph_);
        // Every stream we moved goes back where the session manager would put it, and
        // everything we made goes before we disconnect, in the order that no app hears.
        std::vector<std::unique_ptr<IO::Proc>> procs;
        {
            // The procs are moved out under mutex_ but stopped after it is released, while the
            // local vector keeps them alive. Once the map is empty, no lookup by id can find a
            // proc that is being stopped.
            std::lock_guard guard(mutex_);
            for (auto& [id, proc] : io_->procs)
                procs.push_back(std::move(proc));
            io_->procs.clear();
        }
        for (auto& proc : procs)
            proc->started = false;
        releaseTaps();
        for (auto& proc : procs)
            stopLocked(*proc);
        {
            std::lock_guard guard(mutex_);
            io_->taps.clear();
            io_->aggregates.clear();
        }
        graph_->roundTrip(1.0);
        // reset() empties graph_ before the graph stops its loop: an event arriving in
        // between must not call back into us.
        graph_->silence();
    }
    // Outside the block above, so that the Lock, which refers to the graph, is gone before the
    // graph itself is destroyed.
    graph_.reset();
}

// The words are chosen by the code alone; kUnspecifiedError and other codes without a case of
// their own share the general sentence at the end.
QString PipeWireAudioServer::statusWords(OSStatus status) const {
    switch (status) {
    case kBadObject:
        return QStringLiteral("the app, tap or device it names is not there");
    case kBadDevice:
        return QStringLiteral("the output device is not there");
    case kBadStream:
        return QStringLiteral("the stream is not there");
    case kUnknownProperty:
        return QStringLiteral("the object has no such setting");
    case kBadPropertySize:
        return QStringLiteral("the value has the wrong size");
    case kIllegalOperation:
        return QStringLiteral("that cannot be done to this object");
    case kParameterError:
        return QStringLiteral("a value given to it is not valid");
    default:
        return QStringLiteral("PipeWire reported an error");
    }
}

bool PipeWireAudioServer::start() {
    return graph_->start();
}

bool PipeWireAudioServer::isConnected() const {
    PipeWireGraph::Lock lock(*graph_);
    return graph_->isConnected();
}

// Hands out copies taken under mutex_, so the caller can keep the list while the next graph change
// replaces the snapshot.
std::vector<PipeWireAudioServer::ProcessInfo> PipeWireAudioServer::processes() const {
    std::lock_guard guard(mutex_);
    std::vector<ProcessInfo> list;
    for (const auto& p : snapshot_->processes)
        list.push_back({p.id, p.pid, p.appID, p.output, p.input});
    return list;
}

// Searches the sinks in the snapshot only, not the aggregates; a uid that is not there gives
// kUnknownObject.
AudioObjectID PipeWireAudioServer::deviceWithUID(const QString& uid) const {
    std::lock_guard guard(mutex_);
    const auto* d = snapshot_->deviceByUID(uid);
    return d ? d->id : kUnknownObject;
}

// Replaces the earlier handler, and an empty one stops the reports. A report already posted reads
// the handler when it is delivered, so it goes to the new one.
void PipeWireAudioServer::setOnProcessesChanged(
    std::function<void(const std::vector<ProcessInfo>&)> handler) {
    std::lock_guard guard(mutex_);
    onProcessesChanged_ = std::move(handler);
}

// Processes, devices and device streams draw from this one counter, which lets lookup tell from
// the number alone which kind of object is meant. rebuildSnapshot calls it with mutex_ held.
AudioObjectID PipeWireAudioServer::allocateId() {
    return nextObjectId_++;
}

// ---- What the graph looks like -----------------------------------------------------------

void PipeWireAudioServer::graphChanged() {
    // A lost connection is dealt with before the snapshot is built from what the graph still
    // holds. Publishing comes last, after rebuildSnapshot has released mutex_, so a listener that
    // reads a property on being told of a change finds the new value.
    if (!graph_->isConnected()) lostConnection();
    std::vector<Change> changes;
    rebuildSnapshot(changes);
    clearLeftTargets();
    enforceRoutes();
    publish(changes);
}

// Builds a whole new snapshot beside the old one, appends the differences to `changes`, then swaps
// it in. mutex_ is held throughout, so readers see either the old state or the new one, never a
// mixture.
void PipeWireAudioServer::rebuildSnapshot(std::vector<Change>& changes) {
    const PipeWireGraph& g = *graph_;
    std::lock_guard guard(mutex_);
    Snapshot& old = *snapshot_;
    Snapshot next;
    next.generation = g.generation();
    // Ids and app identities belong to a pid only within one generation of the graph. While it
    // stays the same, a process whose streams all end and later return keeps its object id; in a
    // new generation each pid gets a new id and is identified afresh.
    if (next.generation == old.generation) {
        next.pidIds = old.pidIds;
        next.appIDs = old.appIDs;
    }
    // Device ids are keyed by the sink's name and outlive the generation, so a sink that is
    // unplugged and comes back under the same name has the same device and stream ids.
    next.deviceIds = old.deviceIds;
    // When the server reports no rate, the snapshot's initial one stands; the quantum below is
    // treated likewise.
    if (const std::string& rate = property(g.coreProperties(), "default.clock.rate"); !rate.empty())
        next.rate = std::atof(rate.c_str());
    if (const std::string& quantum = property(g.coreProperties(), "default.clock.quantum"); !quantum.empty())
        next.quantum = std::uint32_t(std::atoi(quantum.c_str()));

    // The sinks made for taps, to be left out of the device list below. A tap whose sinkNode is 0
    // has none to leave out.
    std::set<std::uint32_t> ourSinks;
    for (const auto& [id, tap] : io_->taps)
        if (tap.sinkNode) ourSinks.insert(tap.sinkNode);

    // Processes: the audio streams, by the pid their client reports.
    const std::uint32_t ownClient = g.ownClientId();
    std::map<AudioObjectID, Snapshot::Process> byId;
    for (const auto& [id, node] : g.nodes()) {
        const std::string mediaClass = node.mediaClass();
        // A node whose details have not arrived yet is skipped; a later graph change picks it up.
        if (!isStream(mediaClass) || !node.hasInfo) continue;
        const Properties* client = nullptr;
        if (auto c = g.clients().find(node.clientId); c != g.clients().end()) client = &c->second;
        // The stream's own property is asked first, then its client's, then the pid PipeWire
        // recorded for the client's connection. The first positive number wins, and a stream
        // without one is left out, since processes are keyed by pid.
        std::int32_t pid = toInt(property(node.props, "application.process.id"));
        if (pid <= 0 && client) pid = toInt(property(*client, "application.process.id"));
        if (pid <= 0 && client) pid = toInt(property(*client, "pipewire.sec.pid"));
        if (pid <= 0) continue;
        (void)ownClient;

        // All streams of one pid share one object. A player with two output streams, one running
        // and one paused, becomes a single process with `output` true, because the loop only ever
        // sets the flags and never clears them.
        auto [idIt, fresh] = next.pidIds.try_emplace(pid, 0);
        if (fresh) idIt->second = allocateId();
        Snapshot::Process& p = byId[idIt->second];
        p.id = idIt->second;
        p.pid = pid;
        // A pid is identified once, from the first of its streams seen, and the answer is kept for
        // later rebuilds. That spares the process table and desktop entry lookups on each graph
        // change.
        if (!next.appIDs.contains(pid)) {
            AppHints hints;
            hints.applicationId = QString::fromStdString(property(node.props, "application.id"));
            if (hints.applicationId.isEmpty() && client)
                hints.applicationId = QString::fromStdString(property(*client, "application.id"));
            if (client)
                hints.flatpakId = QString::fromStdString(property(*client, "pipewire.access.portal.app_id"));
            // PipeWire plays the real machine's processes.
            const SystemProcessTable machine;
            // The id the client's portal access reports goes first; the process table is asked
            // only when there is none.
            if (hints.flatpakId.isEmpty()) hints.flatpakId = machine.flatpakID(pid);
            // Only the last part of the path is used, so /usr/bin/player becomes "player". The
            // name the client gives is the fallback for when no path can be read.
            if (const auto exe = machine.executablePath(pid)) hints.binary = QFileInfo(*exe).fileName();
            if (hints.binary.isEmpty() && client)
                hints.binary = QString::fromStdString(property(*client, "application.process.binary"));
            next.appIDs[pid] = DesktopEntries::shared()->identify(hints).id;
        }
        p.appID = next.appIDs[pid];
        // A paused stream still puts its process on the list, but sets neither flag.
        if (!node.running) continue;
        if (mediaClass == "Stream/Output/Audio") {
            p.output = true;
        } else {
            // Recording means a capture device feeds it; a level meter on a sink's monitor does not.
            for (const auto& [linkId, link] : g.links()) {
                if (link.inputNode != id) continue;
                // The source may already be gone while its link remains, hence the null check.
                // Matching the beginning of the class lets "Audio/Source/Virtual" count as a
                // capture device too.
                const Node* source = g.node(link.outputNode);
                if (source && source->mediaClass().rfind("Audio/Source", 0) == 0) p.input = true;
            }
        }
    }
    // The map is ordered by id, so the list comes out in ascending order whatever order the nodes
    // had. The comparison of id lists further down relies on this: a mere reordering of nodes must
    // not look like a change.
    for (auto& [id, p] : byId)
        next.processes.push_back(std::move(p));

    // Output devices: the sinks, but not ours.
    for (const auto& [id, node] : g.nodes()) {
        // Two tests keep our own sinks out: the node ids of current taps, and the "mufflin." name
        // prefix, which also catches one that no tap in the map names.
        if (!isSink(node) || ourSinks.contains(id) || node.name().rfind("mufflin.", 0) == 0) continue;
        Snapshot::Device d;
        d.uid = QString::fromStdString(node.name());
        // The name is the key for the device's ids and what setDefaultOutput writes, so a sink
        // without one cannot be offered.
        if (d.uid.isEmpty()) continue;
        auto& ids = next.deviceIds[d.uid];
        // A new map entry starts as the pair 0, 0, so a first id of 0 means this sink has not been
        // seen before. One id is for the device, the other for its single output stream.
        if (ids.first == 0) ids = {allocateId(), allocateId()};
        d.id = ids.first;
        d.stream = ids.second;
        d.nodeId = id;
        // The first of description, nick and node name that is not empty is shown; the node name
        // was checked above, so there is always something to show.
        std::string name = property(node.props, "node.description");
        if (name.empty()) name = property(node.props, "node.nick");
        if (name.empty()) name = node.name();
        d.name = QString::fromStdString(name);
        const Device* device = nullptr;
        if (auto it = g.devices().find(node.deviceId); it != g.devices().end()) device = &it->second;
        d.transport = transportOf(node.props, device ? &device->props : nullptr);
        d.volume = node.volume;
        // A sink's input ports are its playback channels. Its output ports belong to the monitor
        // and would double the count.
        for (const auto& [portId, port] : g.ports())
            if (port.nodeId == id && !port.output) d.channels.push_back(port.channel);
        // A card can have several active routes, and the node's card.profile.device says which one
        // feeds this sink. A matching output route with index 3 and description "Headphones"
        // becomes the data source (3, "Headphones").
        if (device && !property(node.props, "card.profile.device").empty()) {
            const std::int32_t profileDevice = toInt(property(node.props, "card.profile.device"));
            for (const Route& route : device->activeRoutes)
                if (route.output && route.device == profileDevice && !route.description.empty())
                    d.dataSource =
                        std::pair(std::uint32_t(route.index), QString::fromStdString(route.description));
        }
        next.devices.push_back(std::move(d));
    }
    // If the default sink is unknown or was left out of the devices above, no device matches and
    // defaultOutput keeps its initial value.
    if (const Node* def = g.nodeNamed(g.defaultSinkName()))
        for (const auto& d : next.devices)
            if (d.nodeId == def->id) next.defaultOutput = d.id;

    // What changed, for the listeners.
    auto processIds = [](const Snapshot& s) {
        std::vector<AudioObjectID> ids;
        for (const auto& p : s.processes)
            ids.push_back(p.id);
        return ids;
    };
    auto deviceIdsOf = [&](const Snapshot& s) {
        std::vector<AudioObjectID> ids;
        for (const auto& d : s.devices)
            ids.push_back(d.id);
        return ids;
    };
    if (processIds(next) != processIds(old))
        changes.push_back({kSystemObject, systemAddress(kProcessObjectList)});
    // Wider than the kProcessObjectList change: the handler set by setOnProcessesChanged also
    // hears of a changed flag or app id while the list of ids stays the same.
    bool processesChanged = processIds(next) != processIds(old);
    for (const auto& p : next.processes) {
        // A new process has no `before`, so its listeners get no running change; the changed list
        // announces it. If a process stops playing and starts recording in one step, "running"
        // stays true and kProcessIsRunning is not published, yet processesChanged is set because
        // the separate flags differ.
        const auto* before = old.process(p.id);
        if (before && (before->output || before->input) != (p.output || p.input))
            changes.push_back({p.id, systemAddress(kProcessIsRunning)});
        if (!before || before->output != p.output || before->input != p.input || before->appID != p.appID)
            processesChanged = true;
    }
    // Unlike the processes, devices are listed in the order of the graph's nodes, and that order
    // is part of the comparison.
    if (deviceIdsOf(next) != deviceIdsOf(old)) changes.push_back({kSystemObject, systemAddress(kDeviceList)});
    if (next.defaultOutput != old.defaultOutput)
        changes.push_back({kSystemObject, systemAddress(kDefaultOutputDevice)});
    for (const auto& d : next.devices) {
        const auto* before = old.device(d.id);
        // A device that has just appeared is announced by the device list alone; there is no
        // earlier value to compare with.
        if (!before) continue;
        // setVolume has already stored what it asked for in the snapshot, so the server's echo of
        // the same values compares equal and is not published a second time.
        if (before->volume.channelVolumes != d.volume.channelVolumes)
            changes.push_back({d.id, {kVolumeScalar, kScopeOutput, kMainElement}});
        if (before->volume.mute != d.volume.mute)
            changes.push_back({d.id, {kMute, kScopeOutput, kMainElement}});
        if (before->dataSource != d.dataSource)
            changes.push_back({d.id, {kDataSource, kScopeOutput, kMainElement}});
    }
    *snapshot_ = std::move(next);

    if (processesChanged && onProcessesChanged_ && Scheduler::isInstalled()) {
        std::vector<ProcessInfo> list;
        for (const auto& p : snapshot_->processes)
            list.push_back({p.id, p.pid, p.appID, p.output, p.input});
        // The list is copied into the task, which therefore reports the state at this change even
        // if the snapshot has moved on. The weak pointer turns the task into nothing once the
        // server is gone.
        Scheduler::shared().post([this, alive = std::weak_ptr<int>(alive_), list] {
            if (!alive.lock()) return;
            std::function<void(const std::vector<ProcessInfo>&)> handler;
            {
                std::lock_guard guard(mutex_);
                handler = onProcessesChanged_;
            }
            // Called with mutex_ released, because the handler may well call back into the server,
            // for instance processes(), which locks it.
            if (handler) handler(list);
        });
    }
}

// ---- Calls -------------------------------------------------------------------------------

bool PipeWireAudioServer::objectExists(AudioObjectID object) const {
    // Reads the snapshot and the IO maps without locking; the caller holds mutex_.
    return object == kSystemObject || snapshot_->process(object) || snapshot_->device(object) ||
           snapshot_->hasStream(object) || io_->taps.contains(object) || io_->aggregates.contains(object);
}

// The one place that decides what each object answers: a status, the value, and whether it can be
// set. Size, data, settability and existence are all derived from it, so they cannot disagree. The
// C++ type of the value fixes the byte size the caller sees, so the casts matter. The caller holds
// mutex_.
PipeWireAudioServer::Lookup PipeWireAudioServer::lookup(AudioObjectID object,
                                                        const PropertyAddress& a) const {
    const Lookup none{kUnknownProperty, {}, false};
    const bool global = a.scope == kScopeGlobal;
    const bool output = a.scope == kScopeOutput;
    const bool directional = output || a.scope == kScopeInput;
    const bool main = a.element == kMainElement;
    const Snapshot& s = *snapshot_;

    if (object == kSystemObject) {
        if (!global || !main) return none;
        switch (a.selector) {
        case kProcessObjectList: {
            std::vector<std::uint32_t> ids;
            for (const auto& p : s.processes)
                ids.push_back(p.id);
            return {kNoError, std::move(ids), false};
        }
        case kDeviceList: {
            std::vector<std::uint32_t> ids;
            for (const auto& d : s.devices)
                ids.push_back(d.id);
            // Aggregates come after the sinks, in the order kept by aggregateOrder.
            ids.insert(ids.end(), io_->aggregateOrder.begin(), io_->aggregateOrder.end());
            return {kNoError, std::move(ids), false};
        }
        case kDefaultOutputDevice:
            return {kNoError, std::uint32_t(s.defaultOutput), true};
        default:
            return none;
        }
    }
    if (const auto* p = s.process(object)) {
        if (!global || !main) return none;
        switch (a.selector) {
        case kProcessPID:
            return {kNoError, std::int32_t(p->pid), false};
        case kProcessBundleID:
            return {kNoError, p->appID, false};
        case kProcessIsRunningOutput:
            return {kNoError, std::uint32_t(p->output), false};
        case kProcessIsRunningInput:
            return {kNoError, std::uint32_t(p->input), false};
        case kProcessIsRunning:
            return {kNoError, std::uint32_t(p->output || p->input), false};
        default:
            return none;
        }
    }
    if (const auto* d = s.device(object)) {
        if (a.selector == kVolumeScalar) {
            if (!output || !main || !d->volume.present) return none;
            // One number stands for all channels: the loudest. Gains of 0.125 and 0.064 read as
            // 0.5, the cube root of the first, and setVolume moves that same channel to the level
            // it is given.
            float loudest = 0;
            for (float v : d->volume.channelVolumes)
                loudest = std::max(loudest, v);
            return {kNoError, scalarFromLinear(loudest), true};
        }
        if (!main) return none;
        switch (a.selector) {
        case kDeviceUID:
            return global ? Lookup{kNoError, d->uid, false} : none;
        case kObjectName:
            return global ? Lookup{kNoError, d->name, false} : none;
        case kTransportType:
            return global ? Lookup{kNoError, d->transport, false} : none;
        case kNominalSampleRate:
            return global ? Lookup{kNoError, s.rate, false} : none;
        case kStreams:
            // The input scope gets an empty list rather than an error: a sink exists in that
            // direction but has no streams there.
            if (a.scope == kScopeInput) return {kNoError, std::vector<std::uint32_t>{}, false};
            return output || global ? Lookup{kNoError, std::vector<std::uint32_t>{d->stream}, false} : none;
        case kCanBeDefaultDevice:
            // The value is the scope itself: 1 when asked for output, 0 for input, as a sink can
            // only be the default for playing.
            return directional ? Lookup{kNoError, std::uint32_t(output), false} : none;
        case kDataSource:
            if (!output || !d->dataSource) return none;
            return {kNoError, d->dataSource->first, false};
        case kDataSourceNameForID:
            if (!output || !d->dataSource) return none;
            return {kNoError, DataSourceNames{{*d->dataSource}}, false};
        case kMute:
            // A sink that reports no volume has no mute setting either, which matches setVolume
            // refusing such a device.
            if (!output || !d->volume.present) return none;
            return {kNoError, std::uint32_t(d->volume.mute), true};
        case kBufferFrameSize:
            return global ? Lookup{kNoError, s.quantum, false} : none;
        case kLatency:
        case kSafetyOffset:
            return directional ? Lookup{kNoError, std::uint32_t(0), false} : none;
        default:
            return none;
        }
    }
    if (auto it = io_->aggregates.find(object); it != io_->aggregates.end()) {
        const IO::Aggregate& agg = it->second;
        if (!main) return none;
        switch (a.selector) {
        case kDeviceUID:
            return global ? Lookup{kNoError, agg.uid, false} : none;
        case kObjectName:
            return global ? Lookup{kNoError, agg.name, false} : none;
        case kTransportType:
            return global ? Lookup{kNoError, kTransportAggregate, false} : none;
        case kNominalSampleRate:
            return global ? Lookup{kNoError, s.rate, false} : none;
        case kStreams: {
            if (output) return {kNoError, std::vector<std::uint32_t>{agg.outputStream}, false};
            if (a.scope == kScopeInput) return {kNoError, agg.inputStreams, false};
            if (!global) return none;
            // Asked without a direction, the aggregate lists its output stream first and then the
            // inputs, so a position in this list is one higher than in the input list.
            std::vector<std::uint32_t> all{agg.outputStream};
            all.insert(all.end(), agg.inputStreams.begin(), agg.inputStreams.end());
            return {kNoError, std::move(all), false};
        }
        case kCanBeDefaultDevice:
            // An aggregate is never a default device, in either direction; setDefaultOutput
            // refuses it too, as it looks only among the sinks.
            return directional ? Lookup{kNoError, std::uint32_t(0), false} : none;
        case kBufferFrameSize:
            return global ? Lookup{kNoError, s.quantum, false} : none;
        case kLatency:
        case kSafetyOffset:
            return directional ? Lookup{kNoError, std::uint32_t(0), false} : none;
        case kIOProcStreamUsage:
            // Settable although the value is a constant 0: setPropertyData accepts a write and
            // ignores it, so callers that set stream usage do not get an error.
            return directional ? Lookup{kNoError, std::uint32_t(0), true} : none;
        default:
            return none;
        }
    }
    if (auto it = io_->taps.find(object); it != io_->taps.end()) {
        if (a.selector == kTapUID && global && main) return {kNoError, it->second.uid, false};
        return none;
    }
    // Streams exist but have no properties here, so they fall through to kUnknownProperty.
    // kBadObject is kept for ids that name nothing at all.
    if (s.hasStream(object)) return none;
    for (const auto& [id, agg] : io_->aggregates)
        if (agg.outputStream == object ||
            std::find(agg.inputStreams.begin(), agg.inputStreams.end(), object) != agg.inputStreams.end())
            return none;
    return {kBadObject, {}, false};
}

OSStatus PipeWireAudioServer::getPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                                  std::uint32_t* size) {
    // mutex_ is free again between this call and getPropertyData, so a list may have grown or
    // shrunk by the time its data is read.
    if (!size) return kParameterError;
    std::lock_guard guard(mutex_);
    const Lookup found = lookup(object, address);
    if (found.status != kNoError) return found.status;
    *size = propertyValueSize(found.value);
    return kNoError;
}

OSStatus PipeWireAudioServer::getPropertyData(AudioObjectID object, const PropertyAddress& address,
                                              std::uint32_t* ioSize, void* data) {
    if (!ioSize || !data) return kParameterError;
    std::lock_guard guard(mutex_);
    const Lookup found = lookup(object, address);
    if (found.status != kNoError) return found.status;
    return writePropertyValue(found.value, ioSize, data,
                              [](const QString& text) { return makeString(text); });
}

OSStatus PipeWireAudioServer::setPropertyData(AudioObjectID object, const PropertyAddress& address,
                                              std::uint32_t size, const void* data) {
    if (!data) return kParameterError;
    {
        // The checks go from the object to the property, to whether it can be set, to the size; a
        // buffer larger than needed is accepted. The block ends before the switch because the
        // setters take the graph's lock first and mutex_ second.
        std::lock_guard guard(mutex_);
        const Lookup found = lookup(object, address);
        if (found.status != kNoError) return found.status;
        if (!found.settable) return kIllegalOperation;
        if (size < propertyValueSize(found.value)) return kBadPropertySize;
    }
    switch (address.selector) {
    case kDefaultOutputDevice: {
        AudioObjectID device;
        // Copied instead of read through a cast pointer, since `data` carries no promise about
        // alignment or type.
        std::memcpy(&device, data, sizeof device);
        return setDefaultOutput(device);
    }
    case kVolumeScalar: {
        float volume;
        std::memcpy(&volume, data, sizeof volume);
        // NaN would pass through the clamp in linearFromScalar unchanged and end up in the channel
        // volumes.
        if (!std::isfinite(volume)) return kIllegalOperation;
        return setVolume(object, volume, std::nullopt);
    }
    case kMute: {
        std::uint32_t muted;
        std::memcpy(&muted, data, sizeof muted);
        return setVolume(object, std::nullopt, muted != 0);
    }
    case kIOProcStreamUsage:
        return kNoError; // an aggregate here never hands the device's own inputs to its procs
    default:
        return kIllegalOperation;
    }
}

// Changes the level, the mute or both; an empty optional leaves that part alone. The graph's lock
// is held to the end, so the snapshot and the request to the server change together as far as
// other writers are concerned.
OSStatus PipeWireAudioServer::setVolume(AudioObjectID device, std::optional<float> scalar,
                                        std::optional<bool> mute) {
    PipeWireGraph::Lock lock(*graph_);
    std::vector<Change> changes;
    Volume wanted;
    std::uint32_t node = 0;
    {
        std::lock_guard guard(mutex_);
        auto it = std::find_if(snapshot_->devices.begin(), snapshot_->devices.end(),
                               [&](const Snapshot::Device& d) { return d.id == device; });
        if (it == snapshot_->devices.end())
            return noteFailure(kIllegalOperation, QStringLiteral("the output device is not there"));
        if (!it->volume.present)
            return noteFailure(kIllegalOperation,
                               QStringLiteral("the output device has no volume of its own"));
        wanted = it->volume;
        node = it->nodeId;
        if (scalar) {
            // Keeps the balance between channels: the loudest one gets the new level.
            const float target = linearFromScalar(*scalar);
            float loudest = 0;
            for (float v : wanted.channelVolumes)
                loudest = std::max(loudest, v);
            // Gains of 0.2 and 0.1 with scalar 0.5 have the target 0.125 and become 0.125 and
            // 0.0625, still two to one. When all are at 0 there is no ratio to keep, and each
            // channel gets the target.
            for (float& v : wanted.channelVolumes)
                v = loudest > 0 ? v * target / loudest : target;
            if (wanted.channelVolumes != it->volume.channelVolumes)
                changes.push_back({device, {kVolumeScalar, kScopeOutput, kMainElement}});
        }
        if (mute) {
            wanted.mute = *mute;
            if (wanted.mute != it->volume.mute)
                changes.push_back({device, {kMute, kScopeOutput, kMainElement}});
        }
        // Reads see a write at once; the server's own answer follows.
        it->volume = wanted;
    }
    // mutex_ is released by now, while the graph's lock, taken at the top, is still held for this
    // call. Listeners are told only after the graph has accepted the request.
    if (!graph_->setNodeVolume(node, wanted))
        return noteFailure(kUnspecifiedError, QString::fromStdString(graph_->failure()));
    publish(changes);
    return kNoError;
}

OSStatus PipeWireAudioServer::setDefaultOutput(AudioObjectID device) {
    PipeWireGraph::Lock lock(*graph_);
    QString uid;
    bool changed = false;
    {
        std::lock_guard guard(mutex_);
        const auto* d = snapshot_->device(device);
        // Only sinks in the snapshot qualify; an aggregate or an id that has gone gives kBadDevice
        // before anything is written.
        if (!d) return noteFailure(kBadDevice, QStringLiteral("the output device is not there"));
        uid = d->uid;
        changed = snapshot_->defaultOutput != device;
        // Stored at once so that the next read gives the new device, and so that the rebuild after
        // the server's answer finds no difference to publish again.
        snapshot_->defaultOutput = device;
    }
    // The user's choice, which the session manager keeps and puts in force.
    const QByteArray value = QByteArray("{ \"name\": \"") + uid.toUtf8().replace('"', "\\\"") + "\" }";
    // Subject 0 is the entry for the whole graph rather than for one node. For a sink named
    // "speakers" the value is { "name": "speakers" }.
    if (!graph_->setMetadata(0, "default.configured.audio.sink", "Spa:String:JSON", value.constData()))
        return noteFailure(kUnspecifiedError, QString::fromStdString(graph_->failure()));
    // Choosing the device that is already the default still writes the choice, but tells no
    // listener.
    if (changed) publish({{kSystemObject, systemAddress(kDefaultOutputDevice)}});
    return kNoError;
}

// False both for a property the object lacks and for an object that does not exist.
bool PipeWireAudioServer::hasProperty(AudioObjectID object, const PropertyAddress& address) {
    std::lock_guard guard(mutex_);
    return lookup(object, address).status == kNoError;
}

OSStatus PipeWireAudioServer::isPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                                 bool* settable) {
    if (!settable) return kParameterError;
    std::lock_guard guard(mutex_);
    const Lookup found = lookup(object, address);
    if (found.status != kNoError) return found.status;
    *settable = found.settable;
    return kNoError;
}

// ---- Listeners ---------------------------------------------------------------------------

OSStatus PipeWireAudioServer::addPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                                  ListenerBlock block) {
    if (!block) return kParameterError;
    std::lock_guard guard(mutex_);
    if (!objectExists(object)) return kBadObject;
    // Object, address and block together identify a registration. Adding the same three again
    // succeeds without a second entry, so one change calls the block once and one removal is
    // enough.
    const bool known = std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.object == object && r.address == address && r.block == block;
    });
    if (!known) registrations_.push_back({nextSerial_++, object, address, std::move(block)});
    return kNoError;
}

OSStatus PipeWireAudioServer::removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                                     const ListenerBlock& block) {
    // Declared before the guard because locals are destroyed in reverse order: the lock goes
    // first, then the block. Whatever the block holds may run code on destruction that calls the
    // server again.
    ListenerBlock dropped; // released outside the lock
    std::lock_guard guard(mutex_);
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.object == object && r.address == address && r.block == block;
    });
    if (it == registrations_.end()) return kIllegalOperation;
    dropped = std::move(it->block);
    registrations_.erase(it);
    return kNoError;
}

// Finds the matching registrations under mutex_, then posts one task for each match after
// releasing it. Nothing is called from here directly, and without a scheduler the changes are
// dropped.
void PipeWireAudioServer::publish(const std::vector<Change>& changes) {
    if (changes.empty() || !Scheduler::isInstalled()) return;
    struct Delivery {
        // The serial is carried instead of the block, so a listener removed before its task runs
        // is not called. One removed and added again has a new serial and does not receive the
        // older change.
        std::uint64_t serial;
        PropertyAddress address;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard guard(mutex_);
        for (const auto& change : changes)
            for (const auto& r : registrations_)
                if (r.object == change.object && r.address == change.address)
                    deliveries.push_back({r.serial, change.address});
    }
    auto& scheduler = Scheduler::shared();
    const std::weak_ptr<int> alive = alive_;
    for (const auto& d : deliveries)
        scheduler.post([this, alive, d] {
            if (alive.lock()) deliver(d.serial, d.address);
        });
}

void PipeWireAudioServer::deliver(std::uint64_t serial, PropertyAddress address) {
    // The block is copied under mutex_ and run after its release, so it may read properties or
    // remove itself. The copy keeps it usable until it returns, even if its registration is erased
    // meanwhile.
    ListenerBlock block;
    {
        std::lock_guard guard(mutex_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [&](const Registration& r) { return r.serial == serial; });
        if (it == registrations_.end()) return; // removed since the change
        block = it->block;
    }
    (*block)(1, &address);
}

} // namespace mufflin::platform::pipewire
