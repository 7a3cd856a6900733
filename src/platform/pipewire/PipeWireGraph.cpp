/*
 * Keeps a local copy of a PipeWire server's objects and sends requests back to it. Registry events
 * add and remove entries, and binding an object brings the info and param events that fill in its
 * details; each handler updates the maps in Impl and then wakes waiters and tells the owner
 * through changed(). Handlers run on the thread loop, so callers must hold its lock while they use
 * the maps or make requests. Requests that need an answer sleep in waitFor(), which lets the loop
 * run meanwhile. When the server goes away, a timer tears everything down and tries to connect
 * again until it succeeds.
 */
#include "platform/pipewire/PipeWireGraph.hpp"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/raw.h>
#include <spa/param/props.h>
#include <spa/param/route.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/json.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace mufflin::platform::pipewire {

namespace {

// Lets property() return a reference even when the key is missing.
const std::string kEmpty;

// Both the constructor and the static serverAnswers() can be the first to use the library, so each
// calls this and the flag lets only one call through.
void ensureInit() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Copies the strings, because the dictionary belongs to PipeWire and need not outlive the callback
// it came with. A null dictionary gives an empty set, and an item without key or value is skipped.
Properties toProperties(const spa_dict* dict) {
    Properties props;
    if (!dict) return props;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) props[item->key] = item->value;
    }
    return props;
}

// Reads a whole decimal number: "42" gives 42, while "42x" and an empty string give 0, which the
// callers treat as no id.
std::uint32_t toId(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    return end && *end == '\0' ? std::uint32_t(value) : 0;
}

// The caller owns the result and must free it or pass it to a call that takes it over.
pw_properties* toPwProperties(const Properties& props) {
    pw_properties* p = pw_properties_new(nullptr, nullptr);
    for (const auto& [key, value] : props)
        pw_properties_set(p, key.c_str(), value.c_str());
    return p;
}

// Channel volumes and mute from a 'Props' object (a node's, or a route's "props").
void readVolume(const spa_pod* pod, Volume& volume) {
    // Fields the object does not mention keep the values the caller passed in, so an object with
    // only a mute property leaves the channel volumes alone.
    if (!pod || !spa_pod_is_object(pod)) return;
    const spa_pod_prop* prop;
    const auto* object = reinterpret_cast<const spa_pod_object*>(pod);
    SPA_POD_OBJECT_FOREACH(object, prop) {
        switch (prop->key) {
        case SPA_PROP_channelVolumes: {
            float values[SPA_AUDIO_MAX_CHANNELS];
            // At most SPA_AUDIO_MAX_CHANNELS values are copied. A result of 0, as for an array of
            // another type, leaves the volume untouched and present unset.
            const std::uint32_t n =
                spa_pod_copy_array(&prop->value, SPA_TYPE_Float, values, SPA_AUDIO_MAX_CHANNELS);
            if (n > 0) {
                volume.present = true;
                volume.channelVolumes.assign(values, values + n);
            }
            break;
        }
        case SPA_PROP_mute: {
            bool mute = false;
            if (spa_pod_get_bool(&prop->value, &mute) >= 0) volume.mute = mute;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

// A missing key and an empty value look the same to the caller. The reference lives only as long
// as the entry in props.
const std::string& property(const Properties& props, const std::string& key) {
    const auto it = props.find(key);
    return it == props.end() ? kEmpty : it->second;
}

// ---- The connection ----------------------------------------------------------------------

struct PipeWireGraph::Impl {
    // One bound proxy of a global we follow (nodes, clients, devices, the metadata).
    struct Bound {
        // Lets the C callbacks, which receive only this struct as their data, reach the maps.
        Impl* impl = nullptr;
        std::uint32_t id = 0;
        std::string type;
        // Null once the server has removed the object, though the entry itself may remain; whoever
        // uses the proxy checks this first.
        pw_proxy* proxy = nullptr;
        // Both hooks are linked into the proxy's listener lists and must be taken out before the
        // proxy is destroyed.
        spa_hook proxyListener{};
        spa_hook objectListener{};
    };
    // An object this client created.
    struct Created {
        Impl* impl = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        // Stays invalid until onCreatedBound delivers the server's id.
        std::uint32_t globalId = SPA_ID_INVALID;
        bool failed = false;
        std::string error; // the server's words, when it refused
    };

    // Called by changed() with the loop's lock held, usually on the loop thread but also on the
    // thread that calls start().
    std::function<void()> onChange;
    QString remote;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    // Not the same as connected: disconnect() clears connected first and keeps core set while the
    // owners let go of what lives on it.
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_source* retryTimer = nullptr;
    bool connected = false;
    // Set when the server goes away and cleared by the next successful connect(), so repeated
    // errors schedule one teardown.
    bool lost = false;
    bool synced = false;
    int syncSeq = -1;
    int syncRounds = 0;
    // The latest answer to any sync, which roundTrip() compares with its own number.
    int lastDoneSeq = -1;
    // Goes up by one with each successful connect(), so ids remembered from an earlier connection
    // can be recognised as stale.
    std::uint64_t generation = 0;
    std::uint32_t ownClientId = 0;
    // Text of the last request that failed; a later success does not clear it.
    std::string failure;

    // The false result lets a caller write "return fail(...)" or "res >= 0 || fail(...)".
    bool fail(std::string why) {
        failure = std::move(why);
        return false;
    }

    // Held by pointer because the listeners keep the address of each Bound, which must not change
    // when the map does.
    std::map<std::uint32_t, std::unique_ptr<Bound>> bound;
    std::map<std::uint32_t, std::unique_ptr<Created>> created; // by global id once bound
    std::vector<std::unique_ptr<Created>> pending;             // not bound yet
    // Points into bound, so it has to be reset whenever that entry goes.
    Bound* defaultMetadata = nullptr;

    std::map<std::uint32_t, Node> nodes;
    std::map<std::uint32_t, Properties> clients;
    std::map<std::uint32_t, Device> devices;
    std::map<std::uint32_t, Port> ports;
    std::map<std::uint32_t, Link> links;
    // Subject id, then key, then value. A subject is dropped with its last key, so one that is
    // present has at least one entry.
    std::map<std::uint32_t, std::map<std::string, std::string>> metadata;
    Properties coreProps;

    // The signal makes waitFor() test its condition again, so the maps must be up to date before
    // this is called.
    void changed() {
        pw_thread_loop_signal(loop, false);
        if (onChange) onChange();
    }

    bool connect();
    void disconnect();
    void scheduleRetry(double seconds);

    // Registry.
    void addGlobal(std::uint32_t id, const char* type, std::uint32_t version, const spa_dict* props);
    void removeGlobal(std::uint32_t id);
    void bind(std::uint32_t id, const char* type, std::uint32_t version);
};

namespace {

using Impl = PipeWireGraph::Impl;

// ---- Core events -------------------------------------------------------------------------

void onCoreInfo(void* data, const pw_core_info* info) {
    auto* impl = static_cast<Impl*>(data);
    // The properties may be absent from an info event; the earlier ones are then kept.
    if (info->props) impl->coreProps = toProperties(info->props);
}

void onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* impl = static_cast<Impl*>(data);
    if (id != PW_ID_CORE) return;
    // Recorded for every answer, not just those of the initial listing, because roundTrip() waits
    // on it.
    impl->lastDoneSeq = seq;
    if (seq == impl->syncSeq && !impl->synced) {
        // Two rounds: the first lists the globals, the second brings their bound infos.
        if (++impl->syncRounds < 2) {
            // The first answer raises syncRounds to 1 and sends a new sync; the answer to that one
            // raises it to 2 and sets synced. The bind requests were sent before the second sync,
            // so their infos arrive before its answer.
            impl->syncSeq = pw_core_sync(impl->core, PW_ID_CORE, 0);
        } else {
            impl->synced = true;
            impl->changed();
            return;
        }
    }
    pw_thread_loop_signal(impl->loop, false);
}

// Only a broken pipe on the core itself counts as losing the server. Other errors just wake the
// waiters, which then look at their own state.
void onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto* impl = static_cast<Impl*>(data);
    if (id == PW_ID_CORE && res == -EPIPE && !impl->lost) {
        // The server went away; tear down outside this callback.
        impl->lost = true;
        // One millisecond rather than zero, because a zero time would disarm the timer instead of
        // firing it.
        impl->scheduleRetry(0.001);
    }
    pw_thread_loop_signal(impl->loop, false);
}

// Starting from a zeroed table leaves the events not handled here as null, which PipeWire skips.
// The other event tables are built the same way.
const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.info = onCoreInfo;
    e.done = onCoreDone;
    e.error = onCoreError;
    return e;
}();

// ---- Bound objects -----------------------------------------------------------------------

void onNodeInfo(void* data, const pw_node_info* info) {
    auto* b = static_cast<Impl::Bound*>(data);
    auto it = b->impl->nodes.find(b->id);
    if (it == b->impl->nodes.end()) return;
    Node& node = it->second;
    // The change mask says which fields are part of this event; fields without their bit must not
    // be read as news.
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
        Properties props = toProperties(info->props);
        props.merge(node.props); // keeps the global's keys the info lacks
        node.props = std::move(props);
        // Worked out again from the merged set, as the info can carry ids that the registry's
        // announcement lacked.
        node.clientId = toId(property(node.props, PW_KEY_CLIENT_ID));
        node.deviceId = toId(property(node.props, PW_KEY_DEVICE_ID));
        node.hasInfo = true;
    }
    // Idle and suspended nodes count as not running.
    if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) node.running = info->state == PW_NODE_STATE_RUNNING;
    b->impl->changed();
}

void onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* b = static_cast<Impl::Bound*>(data);
    if (id != SPA_PARAM_Props) return;
    auto it = b->impl->nodes.find(b->id);
    if (it == b->impl->nodes.end()) return;
    // Works on a copy so that a partial update keeps the remaining fields and the result can be
    // compared with the old state.
    Volume volume = it->second.volume;
    readVolume(param, volume);
    // A report that repeats the known volume ends here and does not bother the owner.
    if (volume == it->second.volume) return;
    it->second.volume = std::move(volume);
    b->impl->changed();
}

const pw_node_events nodeEvents = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = onNodeInfo;
    e.param = onNodeParam;
    return e;
}();

void onClientInfo(void* data, const pw_client_info* info) {
    auto* b = static_cast<Impl::Bound*>(data);
    if (!(info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS)) return;
    // Replaces the whole set, whereas onNodeInfo merges the registry's keys back in.
    b->impl->clients[b->id] = toProperties(info->props);
    b->impl->changed();
}

const pw_client_events clientEvents = [] {
    pw_client_events e{};
    e.version = PW_VERSION_CLIENT_EVENTS;
    e.info = onClientInfo;
    return e;
}();

void onLinkInfo(void* data, const pw_link_info* info) {
    auto* b = static_cast<Impl::Bound*>(data);
    if (!(info->change_mask & PW_LINK_CHANGE_MASK_STATE)) return;
    auto it = b->impl->links.find(b->id);
    if (it == b->impl->links.end()) return;
    // Link states are ordered, and errors, negotiating and allocating all come before paused, so
    // this is true for paused and active links.
    const bool prepared = info->state >= PW_LINK_STATE_PAUSED;
    if (prepared == it->second.prepared) return;
    it->second.prepared = prepared;
    b->impl->changed();
}

const pw_link_events linkEvents = [] {
    pw_link_events e{};
    e.version = PW_VERSION_LINK_EVENTS;
    e.info = onLinkInfo;
    return e;
}();

void onDeviceInfo(void* data, const pw_device_info* info) {
    auto* b = static_cast<Impl::Bound*>(data);
    auto it = b->impl->devices.find(b->id);
    if (it == b->impl->devices.end()) return;
    if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) it->second.props = toProperties(info->props);
    // When the route param is flagged as changed, the old list is emptied and the subscription
    // made in bind() delivers the routes again one by one. Without the clearing, a route that is
    // no longer active would stay listed.
    if (info->change_mask & PW_DEVICE_CHANGE_MASK_PARAMS)
        for (std::uint32_t i = 0; i < info->n_params; ++i)
            if (info->params[i].id == SPA_PARAM_Route) it->second.activeRoutes.clear(); // params follow
    b->impl->changed();
}

void onDeviceParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* b = static_cast<Impl::Bound*>(data);
    if (id != SPA_PARAM_Route) return;
    auto it = b->impl->devices.find(b->id);
    if (it == b->impl->devices.end()) return;
    Route route;
    std::uint32_t direction = SPA_DIRECTION_OUTPUT;
    const char* description = nullptr;
    const spa_pod* props = nullptr;
    // Index, direction and device are required, and an object without them is ignored. Description
    // and props are optional and stay null when absent; readVolume accepts a null.
    if (spa_pod_parse_object(param, SPA_TYPE_OBJECT_ParamRoute, nullptr, SPA_PARAM_ROUTE_index,
                             SPA_POD_Int(&route.index), SPA_PARAM_ROUTE_direction, SPA_POD_Id(&direction),
                             SPA_PARAM_ROUTE_device, SPA_POD_Int(&route.device), SPA_PARAM_ROUTE_description,
                             SPA_POD_OPT_String(&description), SPA_PARAM_ROUTE_props,
                             SPA_POD_OPT_Pod(&props)) < 0)
        return;
    route.output = direction == SPA_DIRECTION_OUTPUT;
    route.description = description ? description : "";
    Volume volume;
    readVolume(props, volume);
    // Only the presence of channel volumes is kept from the route, not the values.
    route.hasVolume = volume.present;
    auto& routes = it->second.activeRoutes;
    // Index and device together identify a route, so a new report for index 2 on device 3 replaces
    // the old one instead of standing beside it.
    std::erase_if(routes, [&](const Route& r) { return r.index == route.index && r.device == route.device; });
    routes.push_back(std::move(route));
    b->impl->changed();
}

const pw_device_events deviceEvents = [] {
    pw_device_events e{};
    e.version = PW_VERSION_DEVICE_EVENTS;
    e.info = onDeviceInfo;
    e.param = onDeviceParam;
    return e;
}();

int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*, const char* value) {
    auto* b = static_cast<Impl::Bound*>(data);
    auto& table = b->impl->metadata;
    // A null key clears everything stored for the subject, a null value deletes that one key, and
    // anything else sets or overwrites it.
    if (!key) {
        table.erase(subject);
    } else if (!value) {
        if (auto it = table.find(subject); it != table.end()) {
            it->second.erase(key);
            if (it->second.empty()) table.erase(it);
        }
    } else {
        table[subject][key] = value;
    }
    b->impl->changed();
    return 0;
}

const pw_metadata_events metadataEvents = [] {
    pw_metadata_events e{};
    e.version = PW_VERSION_METADATA_EVENTS;
    e.property = onMetadataProperty;
    return e;
}();

// The server has dropped the object, so the proxy is released here. The entry stays in the map
// until removeGlobal, and the null proxy tells later cleanup not to destroy it twice.
void onBoundRemoved(void* data) {
    auto* b = static_cast<Impl::Bound*>(data);
    spa_hook_remove(&b->objectListener);
    spa_hook_remove(&b->proxyListener);
    pw_proxy_destroy(b->proxy);
    b->proxy = nullptr;
}

const pw_proxy_events boundProxyEvents = [] {
    pw_proxy_events e{};
    e.version = PW_VERSION_PROXY_EVENTS;
    e.removed = onBoundRemoved;
    return e;
}();

// ---- Objects we create -------------------------------------------------------------------

void onCreatedBound(void* data, std::uint32_t globalId) {
    auto* c = static_cast<Impl::Created*>(data);
    c->globalId = globalId;
    // Wakes createObject(), which still has to wait until the registry lists the object under this
    // id.
    pw_thread_loop_signal(c->impl->loop, false);
}

void onCreatedError(void* data, int, int res, const char* message) {
    auto* c = static_cast<Impl::Created*>(data);
    c->failed = true;
    // The server's message is preferred; the text for the error code stands in when it is null or
    // empty.
    c->error = message && *message ? message : spa_strerror(res);
    pw_thread_loop_signal(c->impl->loop, false);
}

// Only marks the object. The proxy is left for destroyCreated(), which the owner of the entry
// calls.
void onCreatedRemoved(void* data) {
    auto* c = static_cast<Impl::Created*>(data);
    c->failed = true;
}

const pw_proxy_events createdProxyEvents = [] {
    pw_proxy_events e{};
    e.version = PW_VERSION_PROXY_EVENTS;
    e.bound = onCreatedBound;
    e.removed = onCreatedRemoved;
    e.error = onCreatedError;
    return e;
}();

// Can be called again on the same object, since a null proxy ends it. The hook goes first so that
// no event arrives with a pointer to an entry about to be freed.
void destroyCreated(Impl::Created& c) {
    if (!c.proxy) return;
    spa_hook_remove(&c.listener);
    pw_proxy_destroy(c.proxy);
    c.proxy = nullptr;
}

// ---- Registry ----------------------------------------------------------------------------

void onRegistryGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t version,
                      const spa_dict* props) {
    static_cast<Impl*>(data)->addGlobal(id, type, version, props);
}

void onRegistryGlobalRemove(void* data, std::uint32_t id) {
    static_cast<Impl*>(data)->removeGlobal(id);
}

const pw_registry_events registryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onRegistryGlobal;
    e.global_remove = onRegistryGlobalRemove;
    return e;
}();

// Runs on the loop, outside any core callback, so the connection can be destroyed here. After a
// loss it disconnects and tries at once to connect; each failure arms the timer for another half
// second.
void onRetryTimer(void* data, std::uint64_t) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->lost) impl->disconnect();
    if (!impl->core && !impl->connect()) impl->scheduleRetry(0.5);
}

} // namespace

void Impl::addGlobal(std::uint32_t id, const char* type, std::uint32_t version, const spa_dict* dict) {
    const Properties props = toProperties(dict);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        Node node;
        node.id = id;
        // Ids are reused by the server after an object goes, while the serial is not, so the
        // serial tells two nodes with the same id apart.
        node.serial = std::strtoull(property(props, PW_KEY_OBJECT_SERIAL).c_str(), nullptr, 10);
        node.props = props;
        node.clientId = toId(property(props, PW_KEY_CLIENT_ID));
        node.deviceId = toId(property(props, PW_KEY_DEVICE_ID));
        nodes[id] = std::move(node);
        // Binds with the older of the server's and this build's interface versions, the newest
        // that both sides know.
        bind(id, type, std::min<std::uint32_t>(version, PW_VERSION_NODE));
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        clients[id] = props;
        bind(id, type, std::min<std::uint32_t>(version, PW_VERSION_CLIENT));
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
        devices[id] = Device{id, props, {}};
        bind(id, type, std::min<std::uint32_t>(version, PW_VERSION_DEVICE));
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        // Ports are not bound: what is stored about them is already in the registry's properties.
        Port port;
        port.id = id;
        port.nodeId = toId(property(props, PW_KEY_NODE_ID));
        port.output = property(props, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = property(props, PW_KEY_PORT_MONITOR) == "true";
        port.channel = property(props, PW_KEY_AUDIO_CHANNEL);
        port.name = property(props, PW_KEY_PORT_NAME);
        ports[id] = std::move(port);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        Link link;
        link.id = id;
        link.outputNode = toId(property(props, PW_KEY_LINK_OUTPUT_NODE));
        link.outputPort = toId(property(props, PW_KEY_LINK_OUTPUT_PORT));
        link.inputNode = toId(property(props, PW_KEY_LINK_INPUT_NODE));
        link.inputPort = toId(property(props, PW_KEY_LINK_INPUT_PORT));
        links[id] = link;
        bind(id, type, std::min<std::uint32_t>(version, PW_VERSION_LINK));
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        // Only the first metadata object named "default" is followed; others are left out.
        if (property(props, PW_KEY_METADATA_NAME) != "default" || defaultMetadata) return;
        bind(id, type, std::min<std::uint32_t>(version, PW_VERSION_METADATA));
        defaultMetadata = bound[id].get();
    } else {
        // Other object types are not mirrored, so the owner is not told about them.
        return;
    }
    changed();
}

void Impl::removeGlobal(std::uint32_t id) {
    if (auto it = bound.find(id); it != bound.end()) {
        Bound& b = *it->second;
        // The proxy is already null if onBoundRemoved ran first.
        if (b.proxy) {
            spa_hook_remove(&b.objectListener);
            spa_hook_remove(&b.proxyListener);
            pw_proxy_destroy(b.proxy);
        }
        if (defaultMetadata == &b) {
            defaultMetadata = nullptr;
            // The entries came from this object alone, so they go with it, and a later "default"
            // object can take its place.
            metadata.clear();
        }
        bound.erase(it);
    }
    // An object created here can also be removed by the server; its entry goes too, so
    // destroyObject() later finds nothing to do.
    if (auto it = created.find(id); it != created.end()) {
        destroyCreated(*it->second);
        created.erase(it);
    }
    // The counts are added rather than joined with a logical or, which would stop at the first hit
    // and skip the remaining maps.
    const bool known =
        nodes.erase(id) + clients.erase(id) + devices.erase(id) + ports.erase(id) + links.erase(id);
    if (known) changed();
}

void Impl::bind(std::uint32_t id, const char* type, std::uint32_t version) {
    auto b = std::make_unique<Bound>();
    b->impl = this;
    b->id = id;
    b->type = type;
    b->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, version, 0));
    if (!b->proxy) return;
    pw_proxy_add_listener(b->proxy, &b->proxyListener, &boundProxyEvents, b.get());
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        auto* node = reinterpret_cast<pw_node*>(b->proxy);
        pw_node_add_listener(node, &b->objectListener, &nodeEvents, b.get());
        // After subscribing, the server sends the current value and then each change, which arrive
        // in onNodeParam.
        std::uint32_t ids[] = {SPA_PARAM_Props};
        pw_node_subscribe_params(node, ids, 1);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        pw_client_add_listener(reinterpret_cast<pw_client*>(b->proxy), &b->objectListener, &clientEvents,
                               b.get());
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
        auto* device = reinterpret_cast<pw_device*>(b->proxy);
        pw_device_add_listener(device, &b->objectListener, &deviceEvents, b.get());
        std::uint32_t ids[] = {SPA_PARAM_Route};
        pw_device_subscribe_params(device, ids, 1);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        pw_link_add_listener(reinterpret_cast<pw_link*>(b->proxy), &b->objectListener, &linkEvents, b.get());
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(b->proxy), &b->objectListener,
                                 &metadataEvents, b.get());
    }
    // Moving the pointer leaves the Bound at the same address, so the listeners registered above
    // stay valid.
    bound[id] = std::move(b);
}

// Needs the loop's lock and no existing core. On failure the state is left as it was, and the
// caller decides whether to retry.
bool Impl::connect() {
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    // With no remote name set, PipeWire picks its default server.
    if (!remote.isEmpty()) pw_properties_set(props, PW_KEY_REMOTE_NAME, remote.toUtf8().constData());
    core = pw_context_connect(context, props, 0);
    if (!core) return false;
    lost = false;
    connected = true;
    synced = false;
    syncRounds = 0;
    ++generation;
    ownClientId = 0;
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    // Sent after the registry request, so its answer comes once the existing globals have been
    // announced. It opens the first of the two rounds counted in onCoreDone.
    syncSeq = pw_core_sync(core, PW_ID_CORE, 0);
    changed();
    return true;
}

void Impl::disconnect() {
    if (!core) return;
    // Owners drop what they hold on this connection first (their filters live on it).
    connected = false;
    // At this point core is still valid, so a filter destroyed by its owner can reach the data
    // loop and wait for its last cycle.
    changed();
    for (auto& [id, c] : created)
        destroyCreated(*c);
    for (auto& c : pending)
        destroyCreated(*c);
    created.clear();
    pending.clear();
    // The proxies belong to the core and have to go before it is disconnected.
    for (auto& [id, b] : bound)
        if (b->proxy) {
            spa_hook_remove(&b->objectListener);
            spa_hook_remove(&b->proxyListener);
            pw_proxy_destroy(b->proxy);
        }
    bound.clear();
    defaultMetadata = nullptr;
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    registry = nullptr;
    spa_hook_remove(&coreListener);
    pw_core_disconnect(core);
    core = nullptr;
    nodes.clear();
    clients.clear();
    devices.clear();
    ports.clear();
    links.clear();
    metadata.clear();
    synced = false;
    // The second notice comes with the maps empty and core null, so owners see the final state.
    changed();
}

// The time is relative and fires once: 0.5 becomes 0 seconds and 500000000 nanoseconds. Calling it
// again replaces a time still pending.
void Impl::scheduleRetry(double seconds) {
    timespec value{};
    value.tv_sec = time_t(seconds);
    value.tv_nsec = long((seconds - double(value.tv_sec)) * 1e9);
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), retryTimer, &value, nullptr, false);
}

// ---- PipeWireGraph -----------------------------------------------------------------------

PipeWireGraph::Lock::Lock(const PipeWireGraph& graph) : loop_(graph.loop_) {
    // While this is held, no handler runs on the loop thread, so the maps and pointers into them
    // stay put, except during waitFor(), which releases the lock as it sleeps.
    pw_thread_loop_lock(loop_);
}
PipeWireGraph::Lock::~Lock() {
    pw_thread_loop_unlock(loop_);
}

PipeWireGraph::PipeWireGraph(std::function<void()> onChange, QString remote)
    : impl_(std::make_unique<Impl>()) {
    ensureInit();
    impl_->onChange = std::move(onChange);
    impl_->remote = std::move(remote);
    // Only created here; the thread does not run until start().
    loop_ = pw_thread_loop_new("mufflin-pipewire", nullptr);
    impl_->loop = loop_;
    // The real-time settings for the filters' process callbacks.
    impl_->context = pw_context_new(pw_thread_loop_get_loop(loop_),
                                    pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME,
                                                      "Mufflin", PW_KEY_APP_ID, kApplicationId, nullptr),
                                    0);
    // The timer is idle until scheduleRetry() gives it a time.
    impl_->retryTimer = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), onRetryTimer, impl_.get());
}

PipeWireGraph::~PipeWireGraph() {
    {
        Lock lock(*this);
        // Cleared before disconnect(), which would otherwise call back into an owner that may be
        // in the middle of its own destruction.
        impl_->onChange = nullptr;
        impl_->disconnect();
    }
    // The lock must be released by now, because stopping joins the loop thread and that thread may
    // need the lock to finish. The timer and context live on the loop, so the loop itself goes
    // last.
    pw_thread_loop_stop(loop_);
    pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), impl_->retryTimer);
    if (impl_->context) pw_context_destroy(impl_->context);
    pw_thread_loop_destroy(loop_);
}

// Events still update the maps and wake waiters afterwards; only the owner is no longer told.
void PipeWireGraph::silence() {
    impl_->onChange = nullptr;
}

// Returns true once the first listing is complete. A failed first connection returns false at once
// and sets no retry.
bool PipeWireGraph::start() {
    if (!impl_->context) return false;
    Lock lock(*this);
    if (pw_thread_loop_start(loop_) < 0) return false;
    if (!impl_->connect()) return false;
    // The wait also ends when the connection drops, hence the second look at connected.
    return waitFor([this] { return impl_->synced || !impl_->connected; }, 5.0) && impl_->connected;
}

// Uses a loop and context of its own, so it needs no graph and no lock. The loop is never run:
// true means that a connection could be opened, and it is closed again straight away.
bool PipeWireGraph::serverAnswers(const QString& remote) {
    ensureInit();
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    if (!loop) return false;
    bool answers = false;
    if (pw_context* context = pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0)) {
        pw_properties* props = pw_properties_new(nullptr, nullptr);
        if (!remote.isEmpty()) pw_properties_set(props, PW_KEY_REMOTE_NAME, remote.toUtf8().constData());
        if (pw_core* core = pw_context_connect(context, props, 0)) {
            answers = true;
            pw_core_disconnect(core);
        }
        pw_context_destroy(context);
    }
    pw_main_loop_destroy(loop);
    return answers;
}

bool PipeWireGraph::isConnected() const {
    return impl_->connected;
}
std::uint64_t PipeWireGraph::generation() const {
    return impl_->generation;
}
bool PipeWireGraph::isSynced() const {
    return impl_->synced;
}
// This and the other map getters return the live map, not a copy, so hold the Lock while reading,
// and do not keep iterators or pointers across a wait.
const std::map<std::uint32_t, Node>& PipeWireGraph::nodes() const {
    return impl_->nodes;
}
const std::map<std::uint32_t, Properties>& PipeWireGraph::clients() const {
    return impl_->clients;
}
const std::map<std::uint32_t, Device>& PipeWireGraph::devices() const {
    return impl_->devices;
}
const std::map<std::uint32_t, Port>& PipeWireGraph::ports() const {
    return impl_->ports;
}
const std::map<std::uint32_t, Link>& PipeWireGraph::links() const {
    return impl_->links;
}
const std::map<std::uint32_t, std::map<std::string, std::string>>& PipeWireGraph::metadata() const {
    return impl_->metadata;
}
const Properties& PipeWireGraph::coreProperties() const {
    return impl_->coreProps;
}
pw_core* PipeWireGraph::core() const {
    return impl_->core;
}

std::uint32_t PipeWireGraph::ownClientId() const {
    // The result is cached until the next connect() resets it. It stays 0 while no client with our
    // core name has been seen, so a caller may have to ask again later.
    if (impl_->core && impl_->ownClientId == 0) {
        // Our client is the one whose core name is ours.
        const char* name = pw_properties_get(pw_context_get_properties(impl_->context), PW_KEY_CORE_NAME);
        for (const auto& [id, props] : impl_->clients)
            if (name && property(props, PW_KEY_CORE_NAME) == name) impl_->ownClientId = id;
    }
    return impl_->ownClientId;
}

// The pointer is valid until the node is removed from the graph, which can happen during any wait.
const Node* PipeWireGraph::node(std::uint32_t id) const {
    const auto it = impl_->nodes.find(id);
    return it == impl_->nodes.end() ? nullptr : &it->second;
}

const Node* PipeWireGraph::nodeNamed(const std::string& name) const {
    // An empty name would otherwise match a node that has none. If several nodes share a name, the
    // one with the lowest id is returned.
    if (name.empty()) return nullptr;
    for (const auto& [id, node] : impl_->nodes)
        if (node.name() == name) return &node;
    return nullptr;
}

// The configured name is the sink the user chose; the plain one is the sink in effect, which
// differs while the chosen one is absent. An empty string means that it is not known.
std::string PipeWireGraph::defaultSinkName(bool configured) const {
    const auto subject = impl_->metadata.find(PW_ID_CORE);
    if (subject == impl_->metadata.end()) return {};
    const auto value =
        subject->second.find(configured ? "default.configured.audio.sink" : "default.audio.sink");
    if (value == subject->second.end()) return {};
    // {"name": "alsa_output..."}
    spa_json it[2];
    spa_json_init(&it[0], value->second.c_str(), value->second.size());
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    char key[64];
    // Keys and values are read in turn: for {"name": "x"} the first read gives the key and the
    // next gives "x".
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        char name[1024];
        if (std::strcmp(key, "name") == 0) {
            if (spa_json_get_string(&it[1], name, sizeof name) > 0) return name;
            return {};
        }
        // The value of another key has to be consumed here, or the next turn of the loop would
        // take it for a key.
        const char* skip;
        if (spa_json_next(&it[1], &skip) <= 0) break;
    }
    return {};
}

const std::string& PipeWireGraph::failure() const {
    return impl_->failure;
}

namespace {

// Gives "1 second", "2.5 seconds" and "5 seconds".
std::string seconds(double timeout) {
    return QString::number(timeout).toStdString() + (timeout == 1 ? " second" : " seconds");
}

std::string refused(int res) {
    return std::string("PipeWire refused: ") + spa_strerror(res);
}

std::string connectionLost() {
    return "the connection to PipeWire was lost";
}

} // namespace

std::string PipeWireGraph::notConnected() {
    return "Mufflin is not connected to PipeWire";
}

std::string PipeWireGraph::noAnswer(double timeout) {
    return "PipeWire did not answer within " + seconds(timeout);
}

// Returns as soon as the request is sent. The stored volume changes only when the server reports
// it through onNodeParam.
bool PipeWireGraph::setNodeVolume(std::uint32_t nodeId, const Volume& volume) {
    if (!impl_->core) return impl_->fail(notConnected());
    const Node* target = node(nodeId);
    if (!target) return impl_->fail("the device is no longer there");
    // The whole message is built in this stack buffer, so the pod is only valid inside this call.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Shared by both ways of setting the level: nested in a route or alone for a node. With no
    // channel volumes the property is left out, so only the mute state is sent.
    auto buildProps = [&](spa_pod_builder* builder) {
        spa_pod_frame frame;
        spa_pod_builder_push_object(builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
        if (!volume.channelVolumes.empty()) {
            spa_pod_builder_prop(builder, SPA_PROP_channelVolumes, 0);
            spa_pod_builder_array(builder, sizeof(float), SPA_TYPE_Float,
                                  std::uint32_t(volume.channelVolumes.size()), volume.channelVolumes.data());
        }
        spa_pod_builder_prop(builder, SPA_PROP_mute, 0);
        spa_pod_builder_bool(builder, volume.mute);
        return static_cast<spa_pod*>(spa_pod_builder_pop(builder, &frame));
    };

    // A sound card's sink keeps its level on the card's active route, where the desktop's
    // own controls also set it; other sinks keep it on the node.
    const auto device = impl_->devices.find(target->deviceId);
    const std::int32_t profileDevice = std::atoi(property(target->props, "card.profile.device").c_str());
    // Tested apart from the number, since atoi turns a missing property into 0, which is also a
    // possible device index.
    if (device != impl_->devices.end() && !property(target->props, "card.profile.device").empty()) {
        for (const Route& route : device->second.activeRoutes) {
            // A card can have several active routes: for a sink with profile device 3, the output
            // route with device 3 is taken and one with device 8 is passed over.
            if (!route.output || route.device != profileDevice) continue;
            auto bound = impl_->bound.find(device->first);
            // Without a usable device proxy, the level is set on the node below instead.
            if (bound == impl_->bound.end() || !bound->second->proxy) break;
            spa_pod_frame frame;
            spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_ParamRoute, SPA_PARAM_Route);
            spa_pod_builder_add(&b, SPA_PARAM_ROUTE_index, SPA_POD_Int(route.index), SPA_PARAM_ROUTE_device,
                                SPA_POD_Int(route.device), 0);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_props, 0);
            buildProps(&b);
            // Asks for the level to be remembered for this route, as a change made by the user
            // would be.
            spa_pod_builder_add(&b, SPA_PARAM_ROUTE_save, SPA_POD_Bool(true), 0);
            auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &frame));
            const int res = pw_device_set_param(reinterpret_cast<pw_device*>(bound->second->proxy),
                                                SPA_PARAM_Route, 0, pod);
            return res >= 0 || impl_->fail(refused(res));
        }
    }
    auto bound = impl_->bound.find(nodeId);
    if (bound == impl_->bound.end() || !bound->second->proxy)
        return impl_->fail("the device is no longer there");
    spa_pod* pod = buildProps(&b);
    const int res =
        pw_node_set_param(reinterpret_cast<pw_node*>(bound->second->proxy), SPA_PARAM_Props, 0, pod);
    return res >= 0 || impl_->fail(refused(res));
}

// A null value deletes the key. Here too the table changes only when the server's event reaches
// onMetadataProperty.
bool PipeWireGraph::setMetadata(std::uint32_t subject, const char* key, const char* type, const char* value) {
    if (!impl_->core) return impl_->fail(notConnected());
    if (!impl_->defaultMetadata || !impl_->defaultMetadata->proxy)
        return impl_->fail(
            "the session manager's \"default\" metadata is not there; is WirePlumber running?");
    const int res = pw_metadata_set_property(reinterpret_cast<pw_metadata*>(impl_->defaultMetadata->proxy),
                                             subject, key, type, value);
    return res >= 0 || impl_->fail(refused(res));
}

// Returns the new object's global id, or 0 with the reason in failure(). 0 is the core's own id,
// so no created object can have it. The wait looks only for nodes and links; an object of another
// type would time out.
std::uint32_t PipeWireGraph::createObject(const char* factory, const char* type, std::uint32_t version,
                                          const Properties& props, double timeout) {
    const auto none = [&](std::string why) {
        impl_->fail(std::move(why));
        return 0u;
    };
    if (!impl_->core) return none(notConnected());
    pw_properties* p = toPwProperties(props);
    auto* proxy =
        static_cast<pw_proxy*>(pw_core_create_object(impl_->core, factory, type, version, &p->dict, 0));
    // The call takes only a view of the dictionary, so the properties remain ours to free.
    pw_properties_free(p);
    if (!proxy) return none(std::string("the request did not reach PipeWire: ") + std::strerror(errno));
    auto created = std::make_unique<Impl::Created>();
    created->impl = impl_.get();
    created->proxy = proxy;
    pw_proxy_add_listener(proxy, &created->listener, &createdProxyEvents, created.get());
    // Still points to the same object after the move below, as only the owning pointer changes
    // hands.
    Impl::Created* c = created.get();
    impl_->pending.push_back(std::move(created));
    const bool appeared = waitFor(
        [&] {
            if (c->failed || !impl_->connected) return true;
            // Two events are needed: one brings the id, the other lists the object in the
            // registry. Waiting for both means that the caller can look the id up at once.
            if (c->globalId == SPA_ID_INVALID) return false;
            return impl_->nodes.contains(c->globalId) || impl_->links.contains(c->globalId);
        },
        timeout);
    // The entry is searched for again because disconnect() may have emptied pending during the
    // wait.
    auto it = std::find_if(impl_->pending.begin(), impl_->pending.end(),
                           [&](const auto& entry) { return entry.get() == c; });
    if (it == impl_->pending.end()) return none(connectionLost());
    std::unique_ptr<Impl::Created> owned = std::move(*it);
    impl_->pending.erase(it);
    if (!appeared || c->failed || c->globalId == SPA_ID_INVALID || !impl_->connected) {
        destroyCreated(*owned);
        // The reasons go from the broadest to the narrowest: a lost connection would also explain
        // the failures below it, and a timeout is what remains.
        if (!impl_->connected) return none(connectionLost());
        if (!owned->error.empty()) return none("PipeWire refused: " + owned->error);
        if (owned->failed) return none("PipeWire removed it at once");
        return none("PipeWire did not add it within " + seconds(timeout));
    }
    const std::uint32_t id = c->globalId;
    // Now kept under its global id, where destroyObject() and removeGlobal() look for it.
    impl_->created[id] = std::move(owned);
    return id;
}

// Affects only objects made by createObject(); any other id is ignored. The node or link leaves
// the maps later, when the registry reports its removal.
void PipeWireGraph::destroyObject(std::uint32_t id) {
    auto it = impl_->created.find(id);
    if (it == impl_->created.end()) return;
    destroyCreated(*it->second);
    impl_->created.erase(it);
}

// The server answers in order, so once this sync is answered, the requests sent before it have
// been handled too.
bool PipeWireGraph::roundTrip(double timeout) {
    if (!impl_->core) return impl_->fail(notConnected());
    const int seq = pw_core_sync(impl_->core, PW_ID_CORE, 0);
    // A later answer counts as well: with seq 7, an answer to 8 means that 7 has been passed.
    const bool answered = waitFor([&] { return !impl_->connected || impl_->lastDoneSeq >= seq; }, timeout);
    if (!impl_->connected) return impl_->fail(connectionLost());
    return answered || impl_->fail(noAnswer(timeout));
}

// The caller must hold the lock; it is released while sleeping, so the graph can change before
// this returns. The condition is tested first, so one that already holds succeeds even on the loop
// thread.
bool PipeWireGraph::waitFor(const std::function<bool()>& done, double timeout) {
    timespec deadline{};
    // The deadline is a fixed point in time, so repeated wake-ups do not stretch the wait.
    pw_thread_loop_get_time(loop_, &deadline, std::int64_t(timeout * 1e9));
    while (!done()) {
        if (pw_thread_loop_in_thread(loop_)) return false; // never wait on the loop itself
        // The condition gets one last test after a timeout, as it may have become true just as
        // time ran out.
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) return done();
    }
    return true;
}

} // namespace mufflin::platform::pipewire
