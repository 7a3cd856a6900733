#pragma once
// PrivatePipeWire: a PipeWire server and its session manager (WirePlumber) of the test's
// own, so the tests that need a real audio graph run anywhere (CI, a fresh machine, beside
// other test runs) and never touch a user's own sound.
//
// Everything lives in a fresh temporary folder: the runtime folder with the server's
// socket, the configuration (two null sinks, "test-speakers" the default and
// "test-headphones"; WirePlumber without Bluetooth, sound cards, cameras or the Flatpak
// portal), WirePlumber's remembered state, and a private session bus (on the tests' own
// configuration, see SessionBus). The constructor points this process's environment at
// it, so every PipeWire client the test makes (and every program it starts) talks to this
// server only. Also here: tone players (pw-play of
// generated tones, and a tone locked to the graph clock), desktop entries for them, a
// recorder of what a sink plays, and a connection of its own to change the graph as the
// user or the session manager would.
//
// Waiting here is for a real server and real processes, so it is measured in real time;
// tests pump the main thread's scheduler meanwhile (see pump()). Main thread.

#include "platform/pipewire/PipeWireGraph.hpp"
#include "support/Patience.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct pw_thread_loop;
struct pw_stream;

namespace mufflin::test {

// A program a test starts (a server, a player), its output and errors to /dev/null, found on
// the PATH. Started with posix_spawn rather than QProcess, whose children begin life inside
// the test's own memory (a vfork of Qt's own): ThreadSanitizer cannot follow that, and
// misses every lock of the test process from then on. Terminated when it goes, and killed
// when the test does (ChildLifetime.hpp).
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0 when it did not start.
    qint64 processId() const { return pid_; }
    bool isRunning();
    // SIGTERM, then SIGKILL if it has not ended within two seconds; returns once it has.
    void terminate();
    void kill();

private:
    bool reap(bool wait);
    qint64 pid_ = 0;
    bool ended_ = false;
};

class PrivatePipeWire {
public:
    // `quantum`: the graph's cycle in frames (0: the server's default, 1024).
    explicit PrivatePipeWire(int quantum = 0);
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Whether the server and its session manager came up (with the two sinks and a default).
    bool isReady() const { return ready_; }
    QString folder() const { return dir_.path(); }

    // Stops and starts both the server and the session manager, as a package upgrade or a
    // crash would; true when they are back.
    bool restart();
    // The session manager alone, killed outright.
    void killSessionManager();

    // Files and programs.
    QString makeTone(double frequency, double amplitude, double seconds = 30) const; // a mono 16-bit WAV
    void addDesktopEntry(const QString& id, const QString& name) const;
    // pw-play of a file, with the stream's application id and name.
    ChildProcess* play(const QString& wav, const QString& appID, const QString& appName);
    // A sine locked to the graph clock (its sample at clock position p is
    // amplitude * sin(2 pi f p / rate)), on the left, right or both channels.
    ChildProcess* playLockedTone(const QString& appID, double frequency, double amplitude,
                                 const char* channels = "both");
    void stopPlayer(ChildProcess* player);

    // The graph, as the test's own client sees it (lock with PipeWireGraph::Lock).
    platform::pipewire::PipeWireGraph& graph() { return *graph_; }
    // Waits (real time, pumping `pump` between checks) until `done` holds.
    bool waitUntil(const std::function<bool()>& done, double seconds = kPatienceSeconds,
                   const std::function<void()>& pump = {});
    // A null sink made by the test (it goes with destroySink or the test's client).
    std::uint32_t createSink(const std::string& name, const std::string& description);
    void destroySink(std::uint32_t id);
    // The session manager's choice of default output, as the user would make it.
    void setDefaultSink(const std::string& name);
    std::string defaultSink();
    // The sink a stream node plays into; 0 when it is not linked.
    std::uint32_t sinkOf(std::uint32_t streamNode);
    // The output stream nodes of a process.
    std::vector<std::uint32_t> streamsOf(qint64 pid);

private:
    bool startServers();
    void stopServers();
    ChildProcess* launch(const QString& program, const QStringList& arguments);

    QTemporaryDir dir_;
    ChildProcess* bus_ = nullptr;
    ChildProcess* pipewire_ = nullptr;
    ChildProcess* wireplumber_ = nullptr;
    std::vector<std::unique_ptr<ChildProcess>> processes_;
    std::unique_ptr<platform::pipewire::PipeWireGraph> graph_;
    bool ready_ = false;
};

// What a sink plays, captured from its monitor with the graph clock's position of every
// frame. Starts on construction; the samples grow until clear().
class SinkRecorder {
public:
    explicit SinkRecorder(const std::string& sinkName);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    struct Take {
        std::vector<float> left, right;
        std::vector<std::uint64_t> position; // per frame
        std::size_t size() const { return left.size(); }
    };
    void clear();
    Take take() const;
    // Records for `seconds` (real time) from now and returns it, pumping between checks.
    Take record(double seconds, const std::function<void()>& pump = {});
    // Records takes of `seconds` until one satisfies `settled` or `timeout` has passed, and
    // returns the last: a change that goes through the session manager, or a tap's start,
    // takes a moment, and longer on a busy machine.
    Take recordUntil(const std::function<bool(const Take&)>& settled, double timeout = kPatienceSeconds,
                     double seconds = 0.4, const std::function<void()>& pump = {});
    // The amplitude of a sine of `frequency` in one channel: the median of windowed
    // single-bin Fourier sums over tenths of a second.
    static double amplitude(const std::vector<float>& samples, double frequency, double rate = 48000);
    static double windowAmplitude(const std::vector<float>& samples, double frequency, double rate = 48000);
    static double rms(const std::vector<float>& samples);

    struct State;

private:
    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<State> state_;
};

} // namespace mufflin::test
