/*
 * Runs a D-Bus daemon, a PipeWire server and WirePlumber as child processes under a temporary
 * folder, plays tones into them and measures what a sink puts out. The PrivatePipeWire constructor
 * writes the configuration, then changes the environment, then starts the bus and lastly the
 * servers, because a child gets the environment as it stands when spawned. launch() keeps the
 * children in one list and hands out raw pointers into it, which teardown relies on to stop them
 * in order. SinkRecorder has a PipeWire thread of its own that appends samples under a mutex while
 * the test's thread clears and copies them.
 */
#include "support/PrivatePipeWire.hpp"

#include "support/ChildLifetime.hpp"
#include "support/SessionBus.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <mutex>
#include <numbers>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mufflin::test {

namespace pw = platform::pipewire;
using Clock = std::chrono::steady_clock;

namespace {

// startServers() waits for these two node names and makes the first the default, so a renamed sink
// must be renamed there too.
constexpr const char* kSinks = R"(context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test-speakers"
             node.description = "Test Speakers" media.class = "Audio/Sink" audio.position = [ FL FR ] } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test-headphones"
             node.description = "Test Headphones" media.class = "Audio/Sink" audio.position = [ FL FR ] } }
]
)";

// The stock session manager, less what needs hardware, a system bus or a portal.
constexpr const char* kSessionManagerOverrides = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
)";

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// Takes null, so teardown also works after a start that stopped halfway.
void terminate(ChildProcess* process) {
    if (process) process->terminate();
}

} // namespace

// ---- Child processes ---------------------------------------------------------------------

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments) {
    // argv points into the bytes that words owns, so words is filled completely first and must
    // live until the spawn call has returned.
    std::vector<QByteArray> words;
    for (const QString& word : endingWithTest(program, arguments))
        words.push_back(word.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp returns an error number instead of setting errno. On failure pid_ stays 0,
    // which reap() treats as already ended.
    pid_t pid = 0;
    // The environment as the test has set it (qputenv changes `environ`).
    if (posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    terminate();
}

// True means there is nothing left to wait for. The pid_ check matters beyond failed starts: to
// waitpid and kill, 0 means the whole process group, the test included. ended_ keeps a reaped pid,
// which the system may give to another process, from being waited for or signalled again.
bool ChildProcess::reap(bool wait) {
    if (pid_ <= 0 || ended_) return true;
    int status = 0;
    // Zero comes back only with WNOHANG while the child still runs; an error such as no such child
    // counts as ended.
    if (::waitpid(pid_t(pid_), &status, wait ? 0 : WNOHANG) == 0) return false;
    ended_ = true;
    return true;
}

bool ChildProcess::isRunning() {
    return !reap(false);
}

// A child that has exited but is not yet reaped keeps its pid, so the signal after this check
// cannot reach a stranger.
void ChildProcess::terminate() {
    if (!isRunning()) return;
    ::kill(pid_t(pid_), SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Each check also reaps, so no zombie is left when the loop ends.
    while (isRunning()) {
        if (Clock::now() >= deadline) {
            kill();
            return;
        }
        QThread::msleep(5);
    }
}

void ChildProcess::kill() {
    if (!isRunning()) return;
    ::kill(pid_t(pid_), SIGKILL);
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored.
    reap(true);
}

// ---- The servers -------------------------------------------------------------------------

PrivatePipeWire::PrivatePipeWire(int quantum)
    : dir_(QDir::tempPath() + QStringLiteral("/mufflin-pipewire-XXXXXX")) {
    // Leaves ready_ false and the environment untouched.
    if (!dir_.isValid()) return;
    const QString root = dir_.path();
    for (const char* sub : {"run", "config/pipewire/pipewire.conf.d", "config/wireplumber/main.lua.d",
                            "state", "data/applications"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(root + QStringLiteral("/config/pipewire/pipewire.conf.d/10-test-sinks.conf"), kSinks);
    // Equal default, minimum and maximum pin the cycle, so no client's latency request can change
    // it. The single arg() fills all three places: 256 gives 256 three times.
    if (quantum > 0)
        writeFile(
            root + QStringLiteral("/config/pipewire/pipewire.conf.d/20-quantum.conf"),
            QStringLiteral("context.properties = { default.clock.quantum = %1 default.clock.min-quantum = %1 "
                           "default.clock.max-quantum = %1 }\n")
                .arg(quantum)
                .toUtf8());
    // A copy of the stock file without its Bluetooth line goes into the private configuration
    // folder, which WirePlumber searches before the system one. If the stock file cannot be read,
    // the copy is empty.
    QFile stock(QStringLiteral("/usr/share/wireplumber/wireplumber.conf"));
    QByteArray conf;
    if (stock.open(QIODevice::ReadOnly))
        for (const QByteArray& line : stock.readAll().split('\n'))
            if (!line.contains("bluetooth.lua")) conf += line + '\n';
    writeFile(root + QStringLiteral("/config/wireplumber/wireplumber.conf"), conf);
    writeFile(root + QStringLiteral("/config/wireplumber/main.lua.d/60-private.lua"),
              kSessionManagerOverrides);

    // This process and everything it starts talk to the private server only.
    qputenv("PIPEWIRE_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    // This folder is never created, so desktop entries come only from the data home above, where
    // addDesktopEntry() writes them.
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/none")).toUtf8());
    // Either variable, if inherited, would name another server and win over the runtime folder.
    qunsetenv("PIPEWIRE_REMOTE");
    qunsetenv("PULSE_SERVER");

    const QString busSocket = root + QStringLiteral("/run/bus");
    bus_ = launch(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + SessionBus::configFile(), QStringLiteral("--nofork"),
                   QStringLiteral("--address=unix:path=") + busSocket});
    // The wait also ends when the daemon dies, hence the second check. On this return graph_ is
    // still null, so a test must see isReady() before it uses the graph.
    if (!waitUntil([&] { return QFile::exists(busSocket) || !bus_->isRunning(); }, 5) || !bus_->isRunning())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busSocket).toUtf8());
    ready_ = startServers();
}

PrivatePipeWire::~PrivatePipeWire() {
    // The test's own client leaves first, then the players, then the servers, and the bus last
    // because WirePlumber uses it. dir_ is declared before the other members and so destroyed
    // after them, which removes the folder only once the processes have ended.
    graph_.reset();
    for (auto& process : processes_)
        if (process.get() != bus_ && process.get() != pipewire_ && process.get() != wireplumber_)
            terminate(process.get());
    stopServers();
    terminate(bus_);
}

// The list holds unique_ptrs, so a returned pointer stays valid as the list grows. It is returned
// even when the program did not start; processId() is 0 then.
ChildProcess* PrivatePipeWire::launch(const QString& program, const QStringList& arguments) {
    processes_.push_back(std::make_unique<ChildProcess>(program, arguments));
    return processes_.back().get();
}

bool PrivatePipeWire::startServers() {
    pipewire_ = launch(QStringLiteral("pipewire"), {});
    // WirePlumber is a client of this server, so it is started only once the server answers.
    if (!waitUntil([] { return pw::PipeWireGraph::serverAnswers(); }, 10)) return false;
    // WirePlumber leaves at once without a session bus; it has one here.
    wireplumber_ = launch(QStringLiteral("wireplumber"), {});
    graph_ = std::make_unique<pw::PipeWireGraph>(nullptr);
    if (!graph_->start()) return false;
    const bool up = waitUntil(
        [this] {
            // The lock lasts for one check and is not held while waitUntil() sleeps or pumps.
            pw::PipeWireGraph::Lock lock(*graph_);
            return graph_->nodeNamed("test-speakers") && graph_->nodeNamed("test-headphones") &&
                   !graph_->defaultSinkName().empty();
        },
        10);
    if (!up) return false;
    // The session manager may come up with another default, such as one remembered from before a
    // restart. It applies the request in its own time, so the result is awaited.
    setDefaultSink("test-speakers");
    return waitUntil([this] { return defaultSink() == "test-speakers"; }, 5);
}

void PrivatePipeWire::stopServers() {
    graph_.reset();
    terminate(wireplumber_);
    terminate(pipewire_);
    // This destroys the two ChildProcess objects, so they are terminated before it and their
    // pointers cleared after it.
    std::erase_if(processes_, [&](const auto& p) { return p.get() == wireplumber_ || p.get() == pipewire_; });
    wireplumber_ = pipewire_ = nullptr;
}

// The bus, the players' entries and the environment stay. The graph object is replaced, so
// references from graph() and sinks from createSink() do not survive.
bool PrivatePipeWire::restart() {
    stopServers();
    ready_ = startServers();
    return ready_;
}

void PrivatePipeWire::killSessionManager() {
    // The entry stays in the list; a later stopServers() finds it ended and removes it.
    if (wireplumber_) wireplumber_->kill();
}

// ---- Waiting and the graph ---------------------------------------------------------------

bool PrivatePipeWire::waitUntil(const std::function<bool()>& done, double seconds,
                                const std::function<void()>& pump) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    for (;;) {
        if (pump) pump();
        QCoreApplication::processEvents();
        // Tested before the deadline, so the condition is checked at least once even with zero
        // seconds, and a success at the last moment counts.
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        // A real server and real processes answer in real time.
        QThread::msleep(5);
    }
}

// Made like the configured sinks, but linger "false" ties it to graph_'s connection, so it goes
// when graph_ is reset.
std::uint32_t PrivatePipeWire::createSink(const std::string& name, const std::string& description) {
    pw::PipeWireGraph::Lock lock(*graph_);
    return graph_->createObject("adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE,
                                {{"factory.name", "support.null-audio-sink"},
                                 {PW_KEY_NODE_NAME, name},
                                 {PW_KEY_NODE_DESCRIPTION, description},
                                 {PW_KEY_MEDIA_CLASS, "Audio/Sink"},
                                 {"audio.position", "FL,FR"},
                                 {PW_KEY_OBJECT_LINGER, "false"}});
}

void PrivatePipeWire::destroySink(std::uint32_t id) {
    pw::PipeWireGraph::Lock lock(*graph_);
    graph_->destroyObject(id);
    graph_->roundTrip();
}

void PrivatePipeWire::setDefaultSink(const std::string& name) {
    pw::PipeWireGraph::Lock lock(*graph_);
    // The name goes into the JSON unescaped, so it must hold no quotes or backslashes.
    const std::string value = "{ \"name\": \"" + name + "\" }";
    // This key is the user's wish; the session manager decides the actual default afterwards, so
    // defaultSink() may lag behind.
    graph_->setMetadata(0, "default.configured.audio.sink", "Spa:String:JSON", value.c_str());
    graph_->roundTrip();
}

std::string PrivatePipeWire::defaultSink() {
    pw::PipeWireGraph::Lock lock(*graph_);
    return graph_->defaultSinkName();
}

std::uint32_t PrivatePipeWire::sinkOf(std::uint32_t streamNode) {
    pw::PipeWireGraph::Lock lock(*graph_);
    for (const auto& [id, link] : graph_->links())
        if (link.outputNode == streamNode) return link.inputNode;
    return 0;
}

std::vector<std::uint32_t> PrivatePipeWire::streamsOf(qint64 pid) {
    pw::PipeWireGraph::Lock lock(*graph_);
    std::vector<std::uint32_t> nodes;
    for (const auto& [id, node] : graph_->nodes()) {
        if (node.mediaClass() != "Stream/Output/Audio") continue;
        // The process id is read from the client that owns the node. A node whose client is not in
        // the graph is passed over.
        const auto client = graph_->clients().find(node.clientId);
        if (client != graph_->clients().end() &&
            pw::property(client->second, "application.process.id") == std::to_string(pid))
            nodes.push_back(id);
    }
    return nodes;
}

// ---- Players -----------------------------------------------------------------------------

QString PrivatePipeWire::makeTone(double frequency, double amplitude, double seconds) const {
    // Shared by all instances, so each call in this process gets a new file name.
    static int count = 0;
    const QString path = dir_.filePath(QStringLiteral("tone-%1.wav").arg(++count));
    const quint32 rate = 48000, frames = quint32(seconds * rate);
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // Applies to the numbers written with <<; the raw chunk names go out byte for byte.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. Thirty seconds are 1,440,000 frames of 2 bytes, so 2,880,036.
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    // In order: chunk size, PCM, one channel, rate, bytes per second (96,000), bytes per frame and
    // bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    // The amplitude must lie within 0 to 1 to fit 16 bits; 0.5 peaks at 16,384.
    for (quint32 i = 0; i < frames; ++i)
        out << qint16(
            std::lround(32767.0 * amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    writeFile(path, wav);
    return path;
}

void PrivatePipeWire::addDesktopEntry(const QString& id, const QString& name) const {
    writeFile(dir_.filePath(QStringLiteral("data/applications/%1.desktop").arg(id)),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=audio-x-generic\n")
                  .arg(name, id)
                  .toUtf8());
}

// Returns without waiting for the stream to appear in the graph. The id and name go into the
// properties unescaped, so they must hold no quotes.
ChildProcess* PrivatePipeWire::play(const QString& wav, const QString& appID, const QString& appName) {
    return launch(
        QStringLiteral("pw-play"),
        {QStringLiteral("-P"),
         QStringLiteral("{ application.id = \"%1\" application.name = \"%2\" }").arg(appID, appName), wav});
}

ChildProcess* PrivatePipeWire::playLockedTone(const QString& appID, double frequency, double amplitude,
                                              const char* channels) {
    // Twelve significant digits keep the player's frequency and the one measured alike; the
    // default six would turn 1234.5678 into 1234.57.
    return launch(QStringLiteral(MUFFLIN_TEST_TONE),
                  {appID, QString::number(frequency, 'g', 12), QString::number(amplitude, 'g', 12),
                   QString::fromLatin1(channels)});
}

void PrivatePipeWire::stopPlayer(ChildProcess* player) {
    // The entry stays in the list, so the pointer can still be asked whether it runs.
    terminate(player);
}

// ---- Recorder ----------------------------------------------------------------------------

struct SinkRecorder::State {
    // Guards take, which the PipeWire thread fills and the test's thread reads and clears.
    std::mutex mutex;
    Take take;
    pw_stream* stream = nullptr;
    spa_io_position* position = nullptr; // the graph's, handed over by io_changed
};

namespace {

void onRecorderIO(void* data, std::uint32_t id, void* area, std::uint32_t) {
    // The area may be null when PipeWire withdraws it; positions then count from 0 in each buffer.
    if (id == SPA_IO_Position)
        static_cast<SinkRecorder::State*>(data)->position = static_cast<spa_io_position*>(area);
}

void onRecorderProcess(void* data) {
    auto& state = *static_cast<SinkRecorder::State*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(state.stream);
    if (!buffer) return;
    const spa_data& d = buffer->buffer->datas[0];
    const auto* samples = static_cast<const float*>(d.data);
    // A frame is two interleaved 4-byte floats, so 8,192 bytes are 1,024 frames. This holds only
    // for the format the constructor asks for.
    const std::uint32_t frames = d.chunk ? d.chunk->size / 8 : 0;
    const std::uint64_t start = state.position ? state.position->clock.position : 0;
    {
        std::lock_guard lock(state.mutex);
        for (std::uint32_t i = 0; samples && i < frames; ++i) {
            state.take.left.push_back(samples[2 * i]);
            state.take.right.push_back(samples[2 * i + 1]);
            // The clock gives the position of the cycle's first frame: with a start of 48,000,
            // frame 3 is at 48,003.
            state.take.position.push_back(start + i);
        }
    }
    // Every dequeued buffer goes back, even an empty one, or the stream would run out of them.
    pw_stream_queue_buffer(state.stream, buffer);
}

// The stream keeps a pointer to this table, so it must outlive every recorder. Callbacks not set
// here stay null.
const pw_stream_events recorderEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.io_changed = onRecorderIO;
    e.process = onRecorderProcess;
    return e;
}();

} // namespace

SinkRecorder::SinkRecorder(const std::string& sinkName) : state_(std::make_unique<State>()) {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("mufflin-test-recorder", nullptr);
    // Held until the stream is connected, so the loop's thread cannot run a callback on a
    // half-built state.
    pw_thread_loop_lock(loop_);
    pw_thread_loop_start(loop_);
    stream_ = pw_stream_new_simple(
        pw_thread_loop_get_loop(loop_), "mufflin-test-recorder",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                          "Music", PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, sinkName.c_str(),
                          // Stays on its sink: a stream aimed at the default would follow the
                          // next default instead.
                          PW_KEY_NODE_DONT_RECONNECT, "true", PW_KEY_NODE_NAME, "mufflin-test-recorder",
                          nullptr),
        &recorderEvents, state_.get());
    // Set before connecting, since the process callback dequeues from it.
    state_->stream = stream_;
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    // A single fixed format leaves nothing to negotiate, so PipeWire converts to it and the
    // callback can rely on the layout.
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    // Mapped buffers give the callback readable memory. Without the real-time flag it runs on the
    // loop's thread, where locking a mutex and growing vectors are tolerable. The link is made
    // later by the session manager, so the first samples come some time after construction.
    pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(loop_);
}

SinkRecorder::~SinkRecorder() {
    // The stream is destroyed under the lock so that no callback is running, and while state_
    // still exists. The lock is released before stopping, because stop joins the thread, which may
    // need it.
    pw_thread_loop_lock(loop_);
    pw_stream_destroy(stream_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_thread_loop_destroy(loop_);
}

void SinkRecorder::clear() {
    std::lock_guard lock(state_->mutex);
    state_->take = {};
}

SinkRecorder::Take SinkRecorder::take() const {
    std::lock_guard lock(state_->mutex);
    return state_->take;
}

SinkRecorder::Take SinkRecorder::record(double seconds, const std::function<void()>& pump) {
    // Drops what came before, so the take covers only this period. Its length is approximate, as
    // samples arrive in whole cycles: 0.4 seconds give about 19,200 frames.
    clear();
    const auto until = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (Clock::now() < until) {
        if (pump) pump();
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return take();
}

SinkRecorder::Take SinkRecorder::recordUntil(const std::function<bool(const Take&)>& settled, double timeout,
                                             double seconds, const std::function<void()>& pump) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(qint64(timeout * 1000));
    for (;;) {
        Take last = record(seconds, pump);
        // The last take is returned even if it never settled, so the caller must check it. A take
        // begun just before the deadline still runs in full, so a call can last about `seconds`
        // longer than `timeout`.
        if (settled(last) || Clock::now() >= deadline) return last;
    }
}

double SinkRecorder::amplitude(const std::vector<float>& samples, double frequency, double rate) {
    // The median over tenths of a second: a cycle the busy machine dropped does not count.
    constexpr std::size_t window = 4800;
    // Below 9,600 samples there are not two windows to compare, so the whole input is measured as
    // one.
    if (samples.size() < 2 * window) return windowAmplitude(samples, frequency, rate);
    std::vector<double> amplitudes;
    // A remainder shorter than a window is left out: 20,000 samples give four windows and drop
    // 800.
    for (std::size_t start = 0; start + window <= samples.size(); start += window)
        amplitudes.push_back(windowAmplitude(
            {samples.begin() + std::ptrdiff_t(start), samples.begin() + std::ptrdiff_t(start + window)},
            frequency, rate));
    // Only the middle element needs its sorted place. With an even count it is the upper of the
    // two middle ones: index 2 of four.
    std::nth_element(amplitudes.begin(), amplitudes.begin() + std::ptrdiff_t(amplitudes.size() / 2),
                     amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}

double SinkRecorder::windowAmplitude(const std::vector<float>& samples, double frequency, double rate) {
    if (samples.empty()) return 0;
    // A Hann window keeps other tones from leaking into the one measured.
    double re = 0, im = 0, weight = 0;
    const double n = double(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The weight rises from 0 at the first sample to 1 in the middle. Over 4,800 samples at 48
        // kHz, tones at least 20 Hz apart are kept separate.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        const double phase = 2 * std::numbers::pi * frequency * double(i) / rate;
        re += w * samples[i] * std::cos(phase);
        im += w * samples[i] * std::sin(phase);
        weight += w;
    }
    // hypot makes the result independent of the tone's phase. A sine of amplitude A sums to A
    // times weight / 2: with 0.5 and a weight of 2,400 that is 600, and 2 * 600 / 2,400 gives 0.5
    // again. A single sample has weight 0 and yields 0.
    return weight > 0 ? 2 * std::hypot(re, im) / weight : 0;
}

double SinkRecorder::rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    // Covers all frequencies together, unlike amplitude(); a pure sine of amplitude 0.5 gives
    // about 0.354.
    return std::sqrt(sum / double(samples.size()));
}

} // namespace mufflin::test
