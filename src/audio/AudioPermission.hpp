#pragma once
// AudioPermission: the one place that knows whether the program may record system audio
// (the privacy service "kTCCServiceAudioCapture"), which process taps and the probe need.
//
// It asks the privacy database in two ways: in process, through TCCAccessPreflight as
// loadTCCPreflight finds it, and through a child copy of the program's own executable started
// with "--audio-permission-preflight", which prints the answer and exits (the fresh answer).
// When the user asks for the permission, request() runs short system-audio probes and
// repeated fresh checks and decides from both. The state is observable: the volume model, the
// tray icon, the panel's notice and the welcome views read it.
//
// One shared instance, created on first use, which main hands on to what asks it; its
// entry points assert the main thread. The child runs off the main thread and hands back
// its answer by value.

#include "audio/OutputDevice.hpp"
#include "platform/Task.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mufflin {

class AudioPermission : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool isRefreshingFromCopy READ isRefreshingFromCopy NOTIFY isRefreshingFromCopyChanged)

public:
    // The case names are what the log shows.
    enum class State { unknown, asking, allowed, missing };
    Q_ENUM(State)

    // How long the child may take before it is killed and gives no answer. A child that hung
    // would otherwise leave isRefreshingFromCopy set (or a request asking) for good.
    static constexpr int childTimeoutMs = 5000;

    // The shared instance; creating it runs refresh() once.
    static AudioPermission& shared();
    // Drops the shared instance, so the next shared() makes a fresh one (tests, shutdown).
    static void releaseShared();

    AudioPermission();
    ~AudioPermission() override;

    State state() const { return state_; }
    void setState(State state);
    bool isRefreshingFromCopy() const { return isRefreshingFromCopy_; }

    // The in-process answer, taken when decided; starts a child check unless allowed. While a
    // request is asking it returns asking and does nothing else.
    State refresh();
    // Starts one child check in the background, unless one is running.
    void refreshFromCopy();
    // Asks for the permission, probing `output` until `timeout` seconds have passed; whether
    // the state is allowed at the end. Returns false at once while another request runs.
    Async<bool> request(std::optional<OutputDevice> output, Seconds timeout);
    // The in-process check: none when the privacy function is not available.
    std::optional<State> preflight() const;
    // The child's answer, mapped to a state; logged when it changes.
    Async<std::optional<State>> freshState();

    // 0 allowed, 1 missing, anything else unknown.
    static State stateFromPreflight(std::int32_t answer);
    static QString stateName(State state);

    // The child check, blocking: runs `executable` with "--audio-permission-preflight" and
    // reads its answer. None when it cannot start, hangs past the time-out (it is killed),
    // exits other than with status 0, or prints no non-negative decimal integer.
    static std::optional<std::int32_t> freshPreflight(const QString& executable,
                                                      int timeoutMs = childTimeoutMs);
    // The same for any program and arguments.
    static std::optional<std::int32_t> readPreflightChild(const QString& program,
                                                          const QStringList& arguments, int timeoutMs);
    // The child's output: trimmed text, a decimal 32-bit integer with an optional sign; none
    // for anything else, for an overflow and for a negative value.
    static std::optional<std::int32_t> parsePreflightOutput(const QByteArray& output);

    // Where the two checks get their integer answers. The defaults ask the privacy database
    // as described above; tests replace them. The fresh check runs off the main thread and is
    // given the program's own executable path.
    std::function<std::optional<std::int32_t>()> inProcessCheck;
    std::function<std::optional<std::int32_t>(const QString& executable)> childCheck;

signals:
    void stateChanged();
    void isRefreshingFromCopyChanged();

private:
    struct Decided {
        std::optional<State> state;
    };

    void setRefreshingFromCopy(bool refreshing);
    Task runRefreshFromCopy();
    Task watch(std::shared_ptr<Decided> box);

    State state_ = State::unknown;
    bool isRefreshingFromCopy_ = false;
    Task refreshTask_;
    // The last fresh answer that was logged.
    std::optional<std::int32_t> lastLoggedFresh_;
};

// The privacy database's preflight function: the service name, an options dictionary
// (always null), and the answer.
using TCCPreflightFunction = std::int32_t (*)(const char* service, const void* options);

// Finds the preflight function, once per process; null when the privacy database is not
// available (no database file named by MUFFLIN_PRIVACY_FILE).
TCCPreflightFunction loadTCCPreflight();

// The child side: when an argument is "--audio-permission-preflight", prints the preflight
// answer (-1 without the function) and a newline, and exits with status 0; otherwise returns.
// Called first thing in main, before anything else exists.
void runPermissionPreflightMode(int argc, char** argv);

} // namespace mufflin
