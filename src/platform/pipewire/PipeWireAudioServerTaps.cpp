// PipeWireAudioServer: process taps, private aggregate devices and IO procedures, and the
// routing that keeps the tapped processes' streams in their taps (and only theirs).
//
// A process tap is a null sink of ours. While an IO procedure of an aggregate that lists
// the tap runs, the tapped processes' output streams are moved into that sink through the
// session manager ("target.object" metadata, naming the sink), so they are silent on their
// usual path, and the procedure's filter reads the sink's monitor. When no procedure reads
// it any more, the streams go back, then the sink goes, then the filter. A global tap reads
// the output device's monitor and moves nothing.
//
// The session manager moves a stream by unlinking it and then linking it again. A stream left
// without a link is paused, and PipeWire 0.3's streams paused while they drain (a short sound's
// last tenth of a second) may never finish: the app waits for its end for ever. So before a
// stream is moved either way, a link of ours carries it to the filter's hold port, whose sound
// goes nowhere, and that link goes once the stream is linked where it was going.
#include "platform/pipewire/PipeWireAudioServerState.hpp"

#include <pipewire/pipewire.h>

#include <QUuid>
#include <QVariantList>

#include <algorithm>

namespace mufflin::platform::pipewire {

using namespace hal;

namespace {

constexpr PropertyAddress kDeviceListAddress{kDeviceList, kScopeGlobal, kMainElement};

bool isString(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

std::string newName(const char* kind) {
    return std::string("mufflin.") + kind + "." +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

constexpr const char* kTapPrefix = "mufflin.tap.";

bool isOutputStream(const Node& node) {
    return node.mediaClass() == "Stream/Output/Audio";
}

// The process a stream node plays for: its own word, else its client's.
std::int32_t pidOf(const PipeWireGraph& g, const Node& node) {
    std::int32_t pid = std::atoi(property(node.props, "application.process.id").c_str());
    if (pid <= 0)
        if (auto c = g.clients().find(node.clientId); c != g.clients().end()) {
            pid = std::atoi(property(c->second, "application.process.id").c_str());
            if (pid <= 0) pid = std::atoi(property(c->second, "pipewire.sec.pid").c_str());
        }
    return pid;
}

// Graph locked: a link of ours between two ports; its id, or 0 (failure() says why).
std::uint32_t makeLink(PipeWireGraph& graph, std::uint32_t outNode, std::uint32_t outPort,
                       std::uint32_t inNode, std::uint32_t inPort) {
    return graph.createObject("link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK,
                              {{PW_KEY_LINK_OUTPUT_NODE, std::to_string(outNode)},
                               {PW_KEY_LINK_OUTPUT_PORT, std::to_string(outPort)},
                               {PW_KEY_LINK_INPUT_NODE, std::to_string(inNode)},
                               {PW_KEY_LINK_INPUT_PORT, std::to_string(inPort)},
                               {PW_KEY_OBJECT_LINGER, "false"}});
}

// Graph locked: the null sink a tap's streams play into, once its monitor ports are there;
// its node, or 0 and why it could not be made. It goes when we do.
std::uint32_t makeSink(PipeWireGraph& graph, const std::string& name,
                       const std::vector<std::string>& channels, QString& why) {
    std::string position;
    for (const std::string& channel : channels)
        position += (position.empty() ? "" : ",") + channel;
    const Properties props{
        {"factory.name", "support.null-audio-sink"},
        {PW_KEY_NODE_NAME, name},
        {PW_KEY_NODE_DESCRIPTION, "Mufflin"},
        {PW_KEY_MEDIA_CLASS, "Audio/Sink"},
        {"audio.position", position},
        {PW_KEY_OBJECT_LINGER, "false"},
        {"monitor.channel-volumes", "false"},
        // The session manager keeps the settings of a sink like this under the first of its
        // media role, application id, ... and node name: under our application id, every tap
        // shares one entry instead of leaving one per sink in the user's state.
        {PW_KEY_APP_ID, kApplicationId},
        // Never the default output, nor, by its monitor, the default input: below every
        // node's priority, even that of one that states none (which the session manager
        // counts as -1). Nor the one that drives the graph.
        {PW_KEY_PRIORITY_SESSION, "-1000000"},
        {PW_KEY_PRIORITY_DRIVER, "0"},
        {"node.want-driver", "true"},
    };
    const std::uint32_t sink = graph.createObject("adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, props);
    if (sink == 0) {
        why = QString::fromStdString(graph.failure());
        return 0;
    }
    const bool ready = graph.waitFor(
        [&] {
            std::size_t monitors = 0;
            for (const auto& [id, port] : graph.ports())
                if (port.nodeId == sink && port.output && port.monitor) ++monitors;
            return monitors >= channels.size() || !graph.isConnected();
        },
        2.0);
    if (!ready || !graph.node(sink) || !graph.isConnected()) {
        why = QString::fromStdString(graph.isConnected() ? "its ports did not appear within 2 seconds"
                                                         : PipeWireGraph::notConnected());
        graph.destroyObject(sink);
        return 0;
    }
    return sink;
}

QString noSink(const QString& why) {
    return QStringLiteral("PipeWire did not make Mufflin's sink for the app (%1)").arg(why);
}

QString notConnected() {
    return QString::fromStdString(PipeWireGraph::notConnected());
}

} // namespace

// ---- Taps --------------------------------------------------------------------------------

OSStatus PipeWireAudioServer::createProcessTap(const TapDescription& description, AudioObjectID* tap) {
    if (!tap || description.uuid.isNull()) return kParameterError;
    if (description.isExclusive && !description.processes.empty())
        return kIllegalOperation; // no exclusions here
    if (!description.isExclusive && description.processes.empty()) return kParameterError;
    if (!description.isExclusive && description.muteBehavior == TapDescription::MuteBehavior::unmuted)
        return kIllegalOperation; // a process's sound is either in its tap or on its way

    PipeWireGraph::Lock lock(*graph_);
    if (!graph_->isConnected()) return noteFailure(kUnspecifiedError, notConnected());
    IO::Tap record;
    record.description = description;
    record.uid = tapUIDText(description.uuid);
    record.channels =
        description.isMono ? std::vector<std::string>{"MONO"} : std::vector<std::string>{"FL", "FR"};
    {
        std::lock_guard guard(mutex_);
        for (AudioObjectID process : description.processes) {
            const auto* p = snapshot_->process(process);
            if (!p)
                return noteFailure(kBadObject, QStringLiteral("the app's process plays no sound any more"));
            record.pids.push_back(p->pid);
        }
    }

    if (!description.isExclusive) {
        record.sinkName = newName("tap");
        QString why;
        record.sinkNode = makeSink(*graph_, record.sinkName, record.channels, why);
        if (record.sinkNode == 0) return noteFailure(kUnspecifiedError, noSink(why));
    }
    std::lock_guard guard(mutex_);
    record.id = allocateId();
    *tap = record.id;
    io_->taps.emplace(record.id, std::move(record));
    return kNoError;
}

OSStatus PipeWireAudioServer::destroyProcessTap(AudioObjectID tap) {
    PipeWireGraph::Lock lock(*graph_);
    std::uint32_t sink = 0;
    {
        std::lock_guard guard(mutex_);
        auto it = io_->taps.find(tap);
        if (it == io_->taps.end()) return kBadObject;
        sink = it->second.sinkNode;
        io_->taps.erase(it);
    }
    enforceRoutes(); // nothing stays aimed at the sink
    if (sink) graph_->destroyObject(sink);
    return kNoError;
}

// ---- Aggregate devices -------------------------------------------------------------------

OSStatus PipeWireAudioServer::createAggregateDevice(const QVariantMap& d, AudioObjectID* out) {
    if (!out) return kParameterError;
    std::vector<Change> changes;
    {
        std::lock_guard guard(mutex_);
        const QVariant uid = d.value(kAggregateUIDKey);
        if (!isString(uid) || uid.toString().isEmpty()) return kParameterError;
        if (snapshot_->deviceByUID(uid.toString())) return kIllegalOperation;
        for (const auto& [id, agg] : io_->aggregates)
            if (agg.uid == uid.toString()) return kIllegalOperation;
        const auto noDevice = [](const QVariant& uid) {
            return noteFailure(kBadDevice,
                               QStringLiteral("the output device \"%1\" is not there").arg(uid.toString()));
        };
        const QVariant main = d.value(kAggregateMainSubDeviceKey);
        if (!isString(main) || !snapshot_->deviceByUID(main.toString())) return noDevice(main);
        for (const QVariant& sub : d.value(kAggregateSubDeviceListKey).toList())
            if (!snapshot_->deviceByUID(sub.toMap().value(kSubDeviceUIDKey).toString()))
                return noDevice(sub.toMap().value(kSubDeviceUIDKey));

        IO::Aggregate agg;
        for (const QVariant& entry : d.value(kAggregateTapListKey).toList()) {
            const QVariant tapUID = entry.toMap().value(kSubTapUIDKey);
            auto it = std::find_if(io_->taps.begin(), io_->taps.end(), [&](const auto& t) {
                return isString(tapUID) && t.second.uid == tapUID.toString();
            });
            if (it == io_->taps.end()) return kBadObject;
            agg.taps.push_back(it->first);
        }
        agg.id = allocateId();
        agg.uid = uid.toString();
        agg.name = d.value(kAggregateNameKey).toString();
        agg.mainUID = main.toString();
        agg.outputStream = allocateId();
        for (std::size_t i = 0; i < agg.taps.size(); ++i)
            agg.inputStreams.push_back(allocateId());
        *out = agg.id;
        io_->aggregateOrder.push_back(agg.id);
        io_->aggregates.emplace(agg.id, std::move(agg));
        changes.push_back({kSystemObject, kDeviceListAddress});
    }
    publish(changes);
    return kNoError;
}

OSStatus PipeWireAudioServer::destroyAggregateDevice(AudioObjectID device) {
    PipeWireGraph::Lock lock(*graph_);
    std::vector<std::unique_ptr<IO::Proc>> procs;
    {
        std::lock_guard guard(mutex_);
        if (!io_->aggregates.erase(device)) return kBadDevice;
        std::erase(io_->aggregateOrder, device);
        for (auto it = io_->procs.begin(); it != io_->procs.end();) {
            if (it->second->device != device) {
                ++it;
                continue;
            }
            procs.push_back(std::move(it->second));
            it = io_->procs.erase(it);
        }
    }
    for (auto& proc : procs)
        proc->started = false;
    releaseTaps();
    for (auto& proc : procs)
        stopLocked(*proc);
    publish({{kSystemObject, kDeviceListAddress}});
    return kNoError;
}

// ---- IO procedures -----------------------------------------------------------------------

OSStatus PipeWireAudioServer::createIOProcID(AudioObjectID device, IOBlock block,
                                             AudioDeviceIOProcID* ioProc) {
    if (!block || !ioProc) return kParameterError;
    std::lock_guard guard(mutex_);
    if (!io_->aggregates.contains(device)) return snapshot_->device(device) ? kIllegalOperation : kBadObject;
    auto proc = std::make_unique<IO::Proc>();
    proc->id = io_->nextProc++;
    proc->device = device;
    proc->block = std::make_shared<const IOBlock>(std::move(block));
    *ioProc = proc->id;
    io_->procs.emplace(proc->id, std::move(proc));
    return kNoError;
}

OSStatus PipeWireAudioServer::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    PipeWireGraph::Lock lock(*graph_);
    std::unique_ptr<IO::Proc> proc;
    {
        std::lock_guard guard(mutex_);
        auto it = io_->procs.find(ioProc);
        if (it == io_->procs.end() || it->second->device != device) return kIllegalOperation;
        proc = std::move(it->second);
        io_->procs.erase(it);
    }
    const bool wasStarted = proc->started;
    proc->started = false;
    if (wasStarted) releaseTaps();
    stopLocked(*proc);
    return kNoError;
}

OSStatus PipeWireAudioServer::startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    PipeWireGraph::Lock lock(*graph_);
    if (!graph_->isConnected()) return noteFailure(kUnspecifiedError, notConnected());

    // What to connect: the device's ports by channel, each tap's sink (or the device's
    // monitor, for a global tap).
    IO::Proc* proc = nullptr;
    std::uint32_t deviceNode = 0;
    QString deviceName;
    std::vector<std::string> deviceChannels;
    std::vector<IO::Tap> taps;
    {
        std::lock_guard guard(mutex_);
        auto it = io_->procs.find(ioProc);
        if (it == io_->procs.end() || it->second->device != device) return kIllegalOperation;
        proc = it->second.get();
        if (proc->started) return kNoError;
        const IO::Aggregate& agg = io_->aggregates.at(device);
        const auto* main = snapshot_->deviceByUID(agg.mainUID);
        if (!main)
            return noteFailure(
                kBadDevice,
                QStringLiteral("the output device \"%1\" is not there any more").arg(agg.mainUID));
        deviceName = main->name;
        deviceNode = main->nodeId;
        deviceChannels = main->channels;
        for (AudioObjectID tapId : agg.taps) {
            auto tap = io_->taps.find(tapId);
            if (tap == io_->taps.end()) return kBadObject;
            if (tap->second.lost)
                return noteFailure(kBadObject, QStringLiteral("the app's sink went when PipeWire restarted"));
            taps.push_back(tap->second);
        }
    }
    if (deviceChannels.empty())
        return noteFailure(kBadDevice, QStringLiteral("%1 has no channels to play to").arg(deviceName));

    // A tap whose sink an earlier stop let go gets it back.
    std::vector<std::uint32_t> madeSinks;
    const auto dropSinks = [&] {
        for (std::uint32_t sink : madeSinks)
            graph_->destroyObject(sink);
    };
    for (IO::Tap& tap : taps) {
        if (tap.global() || tap.sinkNode) continue;
        QString why;
        tap.sinkNode = makeSink(*graph_, tap.sinkName, tap.channels, why);
        if (!tap.sinkNode) {
            dropSinks();
            return noteFailure(kUnspecifiedError, noSink(why));
        }
        madeSinks.push_back(tap.sinkNode);
    }

    PipeWireFilter::Layout layout;
    bool playsToDevice = false;
    for (const IO::Tap& tap : taps) {
        layout.inputs.push_back(tap.global() ? std::vector<std::string>{"FL", "FR"} : tap.channels);
        playsToDevice = playsToDevice || !tap.global();
    }
    // A probe of the device's own sound plays nothing back into it (that would be a loop).
    if (playsToDevice) layout.outputs = deviceChannels;

    auto filter = std::make_unique<PipeWireFilter>(*graph_, proc->block, layout, newName("filter"));
    if (!filter->connect()) {
        dropSinks();
        return noteFailure(kUnspecifiedError, QStringLiteral("PipeWire did not add Mufflin's filter (%1)")
                                                  .arg(QString::fromStdString(filter->failure())));
    }

    std::vector<std::uint32_t> links;
    auto fail = [&](const QString& what) {
        for (std::uint32_t link : links)
            graph_->destroyObject(link);
        dropSinks();
        return noteFailure(kUnspecifiedError, what);
    };
    // Why the last link was not made.
    QString why;
    auto link = [&](std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode,
                    std::uint32_t inPort) {
        if (!outPort || !inPort) {
            why = QStringLiteral("a port to link is not there");
            return false;
        }
        const std::uint32_t id = makeLink(*graph_, outNode, outPort, inNode, inPort);
        if (id)
            links.push_back(id);
        else
            why = QString::fromStdString(graph_->failure());
        return id != 0;
    };
    auto portOf = [&](std::uint32_t node, bool output, bool monitor,
                      const std::string& channel) -> std::uint32_t {
        for (const auto& [id, port] : graph_->ports())
            if (port.nodeId == node && port.output == output && port.monitor == monitor &&
                port.channel == channel)
                return id;
        return 0;
    };

    const std::uint32_t filterNode = filter->nodeId();
    for (std::size_t c = 0; c < layout.outputs.size(); ++c)
        if (!link(filterNode, filter->outputPort(c), deviceNode,
                  portOf(deviceNode, false, false, layout.outputs[c])))
            return fail(
                QStringLiteral("PipeWire did not link Mufflin's filter to %1 (%2)").arg(deviceName, why));
    for (std::size_t s = 0; s < taps.size(); ++s) {
        const IO::Tap& tap = taps[s];
        const std::uint32_t source = tap.global() ? deviceNode : tap.sinkNode;
        for (std::size_t c = 0; c < layout.inputs[s].size(); ++c) {
            std::string channel = layout.inputs[s][c];
            std::uint32_t port = portOf(source, true, true, channel);
            if (!port && tap.global())
                port = portOf(source, true, true, "MONO"); // a mono device feeds both sides
            if (!link(source, port, filterNode, filter->inputPort(s, c)))
                return fail(QStringLiteral("PipeWire did not link %1 to Mufflin's filter (%2)")
                                .arg(tap.global() ? deviceName : QStringLiteral("the app's sink"), why));
        }
    }
    if (!graph_->roundTrip())
        return fail(QStringLiteral("PipeWire did not confirm Mufflin's links (%1)")
                        .arg(QString::fromStdString(graph_->failure())));

    // The tapped processes' streams that play elsewhere now move in once this procedure
    // counts as started; until they are linked to their tap's sink, the filter holds them.
    std::map<std::uint32_t, std::uint32_t> moving;
    for (const IO::Tap& tap : taps) {
        if (tap.global()) continue;
        for (const auto& [id, node] : graph_->nodes()) {
            if (!isOutputStream(node) ||
                std::find(tap.pids.begin(), tap.pids.end(), pidOf(*graph_, node)) == tap.pids.end())
                continue;
            for (const auto& [linkId, link] : graph_->links())
                if (link.outputNode == id && link.inputNode != tap.sinkNode) moving[id] = filterNode;
        }
    }
    bridge(moving);

    {
        std::lock_guard guard(mutex_);
        proc->filter = std::move(filter);
        proc->links = std::move(links);
        proc->started = true;
        for (const IO::Tap& tap : taps)
            if (auto it = io_->taps.find(tap.id); it != io_->taps.end()) it->second.sinkNode = tap.sinkNode;
    }
    enforceRoutes();
    return kNoError;
}

OSStatus PipeWireAudioServer::stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    PipeWireGraph::Lock lock(*graph_);
    IO::Proc* proc = nullptr;
    {
        std::lock_guard guard(mutex_);
        auto it = io_->procs.find(ioProc);
        if (it == io_->procs.end() || it->second->device != device) return kIllegalOperation;
        proc = it->second.get();
        if (!proc->started) return kNoError;
        proc->started = false;
    }
    releaseTaps();
    stopLocked(*proc);
    return kNoError;
}

void PipeWireAudioServer::stopLocked(Proc& proc) {
    for (std::uint32_t link : proc.links)
        graph_->destroyObject(link);
    proc.links.clear();
    proc.filter.reset();
}

// ---- Routing -----------------------------------------------------------------------------

void PipeWireAudioServer::enforceRoutes() {
    if (!graph_->isConnected()) return;
    const PipeWireGraph& g = *graph_;

    // Which stream belongs in which of our sinks now.
    std::map<std::uint32_t, std::string> wanted;   // stream node -> sink name
    std::map<std::uint32_t, std::uint32_t> sinkOf; // stream node -> sink node
    std::set<std::uint32_t> ourSinks;
    {
        std::lock_guard guard(mutex_);
        std::set<AudioObjectID> readTaps;
        for (const auto& [id, proc] : io_->procs)
            if (proc->started)
                for (AudioObjectID tap : io_->aggregates.at(proc->device).taps)
                    readTaps.insert(tap);
        for (const auto& [id, tap] : io_->taps) {
            if (!tap.sinkNode) continue;
            ourSinks.insert(tap.sinkNode);
            if (!readTaps.contains(id)) continue;
            for (const auto& [nodeId, node] : g.nodes()) {
                if (!isOutputStream(node) ||
                    std::find(tap.pids.begin(), tap.pids.end(), pidOf(g, node)) == tap.pids.end())
                    continue;
                wanted[nodeId] = tap.sinkName;
                sinkOf[nodeId] = tap.sinkNode;
            }
        }
    }

    // A stream's hold goes once it is linked where it goes: its tap's sink, or out of ours.
    if (io_->holdRoutes == 0)
        for (auto it = io_->bridges.begin(); it != io_->bridges.end();) {
            const auto [stream, bridge] = *it;
            const auto target = sinkOf.find(stream);
            bool arrived = !g.node(stream) || !g.links().contains(bridge);
            for (const auto& [id, link] : g.links())
                if (id != bridge && link.outputNode == stream && link.prepared &&
                    (target != sinkOf.end() ? link.inputNode == target->second
                                            : !ourSinks.contains(link.inputNode)))
                    arrived = true;
            if (!arrived) {
                ++it;
                continue;
            }
            graph_->destroyObject(bridge);
            it = io_->bridges.erase(it);
        }

    auto& moved = io_->moved; // graph locked: only ever touched here
    for (auto it = moved.begin(); it != moved.end();) {
        const bool exists = g.node(it->first) != nullptr;
        const auto want = wanted.find(it->first);
        if (exists && ((want != wanted.end() && want->second == it->second) || io_->holdRoutes > 0)) {
            ++it;
            continue;
        }
        if (exists && want == wanted.end()) graph_->setMetadata(it->first, "target.object", nullptr, nullptr);
        it = moved.erase(it);
    }
    // By name: a target that outlives us (kill -9) then says whose it is, and the session
    // manager, which remembers targets it finds by serial, keeps no note of our sinks.
    for (const auto& [node, name] : wanted) {
        if (moved.contains(node)) continue;
        if (graph_->setMetadata(node, "target.object", "Spa:String", name.c_str())) moved[node] = name;
    }

    // Streams in one of our sinks that we did not put there (the session manager restores
    // streams to where a like stream last went) are sent back to their usual output; not
    // while the streams that leave a sink of ours are being held.
    if (io_->holdRoutes > 0) return;
    std::set<std::uint32_t> intruders;
    for (const auto& [id, link] : g.links()) {
        if (!ourSinks.contains(link.inputNode)) continue;
        const Node* source = g.node(link.outputNode);
        if (!source || !isOutputStream(*source)) continue;
        const auto owner = sinkOf.find(link.outputNode);
        if (owner != sinkOf.end() && owner->second == link.inputNode) continue;
        intruders.insert(link.outputNode);
    }
    for (std::uint32_t node : intruders) {
        if (io_->evicted.contains(node)) continue;
        io_->evicted.insert(node);
        graph_->setMetadata(node, "target.node", nullptr, nullptr);
        graph_->setMetadata(node, "target.object", nullptr, nullptr);
    }
    std::erase_if(io_->evicted, [&](std::uint32_t node) { return !intruders.contains(node); });
}

void PipeWireAudioServer::releaseTaps() {
    // The order spares every other app on the output a cycle of silence. Our sink can drive a
    // graph; while a filter reads it, it follows the output's driver. Unlinked from the
    // filter, it would be moved to a driver of its own, and moving a node between drivers
    // costs the output's driver a whole cycle. So the streams leave it first, then it goes
    // while it still follows the output, and only then the filter (see stopLocked).
    std::map<AudioObjectID, std::uint32_t> unread; // tap -> its sink
    {
        std::lock_guard guard(mutex_);
        std::set<AudioObjectID> read;
        for (const auto& [id, proc] : io_->procs)
            if (proc->started)
                for (AudioObjectID tap : io_->aggregates.at(proc->device).taps)
                    read.insert(tap);
        for (const auto& [id, tap] : io_->taps)
            if (tap.sinkNode && !read.contains(id)) unread.emplace(id, tap.sinkNode);
    }
    if (unread.empty()) {
        enforceRoutes();
        return;
    }

    const PipeWireGraph& g = *graph_;
    const auto isUnread = [&](std::uint32_t node) {
        return std::any_of(unread.begin(), unread.end(),
                           [&](const auto& entry) { return entry.second == node; });
    };
    // The streams in them, each held meanwhile by the filter its sink's monitor feeds.
    std::set<std::uint32_t> filterNodes;
    for (const auto& [id, port] : g.ports())
        if (!port.output && port.name == PipeWireFilter::holdPortName) filterNodes.insert(port.nodeId);
    std::set<std::uint32_t> streams;
    std::map<std::uint32_t, std::uint32_t> moving;
    for (const auto& [id, link] : g.links()) {
        const Node* source = g.node(link.outputNode);
        if (!isUnread(link.inputNode) || !source || !isOutputStream(*source)) continue;
        streams.insert(link.outputNode);
        for (const auto& [readId, read] : g.links())
            if (read.outputNode == link.inputNode && filterNodes.contains(read.inputNode))
                moving[link.outputNode] = read.inputNode;
    }
    bridge(moving);
    enforceRoutes();

    // Back: linked again (not by its hold), and to none of these sinks.
    const auto back = [&] {
        for (std::uint32_t stream : streams) {
            if (!g.node(stream)) continue;
            if (io_->bridges.contains(stream)) return false;
            bool linked = false;
            for (const auto& [id, link] : g.links()) {
                if (link.outputNode != stream) continue;
                if (isUnread(link.inputNode)) return false;
                linked = true;
            }
            if (!linked) return false;
        }
        return true;
    };
    // The session manager moves a stream in a few milliseconds; without one they stay.
    graph_->waitFor([&] { return !g.isConnected() || back(); }, 1.0);

    {
        std::lock_guard guard(mutex_);
        for (const auto& [id, sink] : unread)
            if (auto it = io_->taps.find(id); it != io_->taps.end()) it->second.sinkNode = 0;
    }
    for (const auto& [id, sink] : unread)
        graph_->destroyObject(sink);
    graph_->roundTrip();
}

void PipeWireAudioServer::bridge(const std::map<std::uint32_t, std::uint32_t>& streams) {
    if (streams.empty() || !graph_->isConnected()) return;
    const PipeWireGraph& g = *graph_;
    // The waits below let the loop run, and a change it sees must not move these streams yet.
    ++io_->holdRoutes;
    std::vector<std::uint32_t> made;
    for (const auto& [stream, filter] : streams) {
        if (io_->bridges.contains(stream)) continue;
        std::uint32_t from = 0, to = 0;
        for (const auto& [id, port] : g.ports()) {
            if (port.nodeId == stream && port.output && !port.monitor && !from) from = id;
            if (port.nodeId == filter && !port.output && port.name == PipeWireFilter::holdPortName) to = id;
        }
        // One link keeps the stream running; without one it moves as before.
        if (!from || !to) continue;
        if (const std::uint32_t link = makeLink(*graph_, stream, from, filter, to)) {
            io_->bridges[stream] = link;
            made.push_back(link);
        }
    }
    graph_->waitFor(
        [&] {
            for (std::uint32_t link : made)
                if (const auto it = g.links().find(link); it != g.links().end() && !it->second.prepared)
                    return !g.isConnected();
            return true;
        },
        1.0);
    --io_->holdRoutes;
}

void PipeWireAudioServer::clearLeftTargets() {
    const PipeWireGraph& g = *graph_;
    if (!g.isSynced() || io_->clearedGeneration == g.generation()) return;
    io_->clearedGeneration = g.generation();
    std::set<std::string> ours;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [id, tap] : io_->taps)
            if (tap.sinkNode) ours.insert(tap.sinkName);
    }
    std::vector<std::pair<std::uint32_t, const char*>> left;
    for (const auto& [subject, entries] : g.metadata())
        for (const char* key : {"target.object", "target.node"})
            if (const auto it = entries.find(key);
                it != entries.end() && it->second.rfind(kTapPrefix, 0) == 0 && !ours.contains(it->second))
                left.emplace_back(subject, key);
    for (const auto& [subject, key] : left)
        graph_->setMetadata(subject, key, nullptr, nullptr);
}

void PipeWireAudioServer::lostConnection() {
    // Everything made on the old connection is gone with it; the records stay for their
    // owners to destroy, and a tapped process comes back as a new process object.
    std::vector<std::unique_ptr<PipeWireFilter>> filters;
    {
        std::lock_guard guard(mutex_);
        for (auto& [id, proc] : io_->procs) {
            if (proc->filter) filters.push_back(std::move(proc->filter));
            proc->links.clear();
            proc->started = false;
        }
        for (auto& [id, tap] : io_->taps) {
            tap.lost = !tap.global();
            tap.sinkNode = 0;
        }
    }
    filters.clear();
    io_->moved.clear();
    io_->evicted.clear();
    io_->bridges.clear();
}

} // namespace mufflin::platform::pipewire
