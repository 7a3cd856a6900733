#pragma once
// PipeWireGraph: the program's connection to a PipeWire server and its mirror of the graph:
// nodes (with their full properties, state, volume and mute), clients, devices (with their
// active routes), ports, links (with whether they are prepared) and the "default" metadata. It also makes the
// few changes the program needs: a node's or route's volume and mute, metadata entries, null sinks and links
// that belong to this client (they go when the client goes), and round trips.
//
// Threads: PipeWire's own loop thread (a pw_thread_loop) runs every event and owns the
// mirror. Other threads call in only while holding the loop's lock (Lock); the mirror may
// be read under it too. After each event that changed the mirror, onChange runs on the
// loop thread with the lock held; it must not block.
//
// A lost connection (the server restarted) empties the mirror, reports the loss through
// onChange and is retried every half second until the server answers again. Owned by
// PipeWireAudioServer.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_core;
struct pw_proxy;

namespace mufflin::platform::pipewire {

using Properties = std::map<std::string, std::string>;

// The application id our client and the nodes it makes carry.
inline constexpr const char* kApplicationId = "app.mufflin.Mufflin";

// The value of a property, or an empty string.
const std::string& property(const Properties& props, const std::string& key);

struct Volume {
    bool present = false;              // the node exposes channel volumes
    std::vector<float> channelVolumes; // linear
    bool mute = false;
    friend bool operator==(const Volume&, const Volume&) = default;
};

struct Node {
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    Properties props;
    bool running = false; // the node's state is "running"
    bool hasInfo = false; // its full properties have arrived
    Volume volume;
    std::uint32_t clientId = 0;
    std::uint32_t deviceId = 0;
    std::string mediaClass() const { return property(props, "media.class"); }
    std::string name() const { return property(props, "node.name"); }
};

struct Route {
    std::int32_t index = -1;
    std::int32_t device = -1; // the card's profile device this route is for
    bool output = true;
    std::string description;
    bool hasVolume = false;
};

struct Device {
    std::uint32_t id = 0;
    Properties props;
    std::vector<Route> activeRoutes; // the 'Route' params in force
};

struct Port {
    std::uint32_t id = 0;
    std::uint32_t nodeId = 0;
    bool output = false;  // direction "out"
    bool monitor = false; // a sink's monitor port
    std::string channel;  // "FL", "FR", "MONO", ...
    std::string name;     // "playback_FL", "monitor_FL", ...
};

struct Link {
    std::uint32_t id = 0;
    std::uint32_t outputNode = 0, outputPort = 0, inputNode = 0, inputPort = 0;
    // Its format and buffers are settled: it keeps both its nodes running (paused or active).
    bool prepared = false;
};

class PipeWireGraph {
public:
    // Holds the loop's lock for its lifetime; recursive, so nested locks are fine.
    class Lock {
    public:
        explicit Lock(const PipeWireGraph& graph);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    // `remote`: the server's socket name (empty: the environment's default).
    explicit PipeWireGraph(std::function<void()> onChange, QString remote = {});
    ~PipeWireGraph();
    PipeWireGraph(const PipeWireGraph&) = delete;
    PipeWireGraph& operator=(const PipeWireGraph&) = delete;

    // Starts the loop and connects; false when no server answers (nothing keeps running).
    bool start();
    // Whether a server answers at `remote` now; connects and disconnects at once.
    static bool serverAnswers(const QString& remote = {});

    // ---- With the lock held --------------------------------------------------------------
    bool isConnected() const;
    // Counts connections made, so owners can tell a reconnection from a change.
    std::uint64_t generation() const;
    // Whether the first listing after the (re)connection has arrived.
    bool isSynced() const;
    const std::map<std::uint32_t, Node>& nodes() const;
    const std::map<std::uint32_t, Properties>& clients() const;
    const std::map<std::uint32_t, Device>& devices() const;
    const std::map<std::uint32_t, Port>& ports() const;
    const std::map<std::uint32_t, Link>& links() const;
    // Entries of the "default" metadata: subject -> key -> value.
    const std::map<std::uint32_t, std::map<std::string, std::string>>& metadata() const;
    // The server's settings, from its core properties ("default.clock.rate", ...).
    const Properties& coreProperties() const;
    const Node* node(std::uint32_t id) const;
    const Node* nodeNamed(const std::string& name) const;
    // The name in a "default.audio.sink"-style value ({"name": "..."}); empty when unset.
    std::string defaultSinkName(bool configured = false) const;
    std::uint32_t ownClientId() const;

    // Changes. Each returns false when there is no connection or the server refused, and
    // failure() then says why.
    bool setNodeVolume(std::uint32_t nodeId, const Volume& volume);
    bool setMetadata(std::uint32_t subject, const char* key, const char* type, const char* value);
    // Creates an object of ours through a factory and waits (up to `timeout` seconds) until
    // it is in the graph; its global id, 0 on failure. It goes when destroyObject() is
    // called or this client disconnects.
    std::uint32_t createObject(const char* factory, const char* type, std::uint32_t version,
                               const Properties& props, double timeout = 2.0);
    void destroyObject(std::uint32_t id);
    // Waits until the server has handled everything sent so far.
    bool roundTrip(double timeout = 2.0);
    // Why the last change or round trip that failed did, in words ("PipeWire refused: ...").
    const std::string& failure() const;
    // The words for a lost or missing connection, and for a wait that timed out.
    static std::string notConnected();
    static std::string noAnswer(double timeout);
    // Waits until `done` holds (re-checked after every event), up to `timeout` seconds.
    bool waitFor(const std::function<bool()>& done, double timeout);
    // No further change reaches the owner's callback; an owner calls it before it lets go
    // of the graph, as the loop may be mid-event until the graph's destructor stops it.
    void silence();

    pw_core* core() const;
    pw_thread_loop* threadLoop() const { return loop_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    pw_thread_loop* loop_ = nullptr;
};

} // namespace mufflin::platform::pipewire
