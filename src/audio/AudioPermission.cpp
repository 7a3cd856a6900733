/*
 * Tracks whether the program may record system audio. refresh() takes a quick answer inside the
 * process and, unless the state is allowed, also starts a copy of the program that asks afresh and
 * prints its answer; that result arrives later. request() goes further, probing the output while a
 * watcher keeps asking through such copies. The routes share state_, and while it is asking only
 * request() may change it. State changes belong to the main thread; just the wait for the child
 * runs in the background.
 */
#include "audio/AudioPermission.hpp"
#include "platform/MainThread.hpp"

#include "audio/SystemAudioProbe.hpp"
#include "platform/Log.hpp"
#include "platform/Observed.hpp"
#include "platform/RawValues.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mufflin {

namespace {

constexpr char kAudioCapture[] = "kTCCServiceAudioCapture";
constexpr char kChildArgument[] = "--audio-permission-preflight";

AudioPermission* sharedInstance = nullptr;

const platform::Logger& audioPermissionLog() {
    static const platform::Logger logger(QStringLiteral("Permission"));
    return logger;
}

// Unknown, asking and an empty optional all count as undecided, and callers then keep the state
// they had.
bool isDecided(const std::optional<AudioPermission::State>& state) {
    return state == AudioPermission::State::allowed || state == AudioPermission::State::missing;
}

std::optional<std::int32_t> askInProcess() {
    const TCCPreflightFunction preflight = loadTCCPreflight();
    if (!preflight) return std::nullopt;
    return preflight(kAudioCapture, nullptr);
}

} // namespace

// Looked up once and kept, null included, so a file or variable that appears later is noticed only
// by a new process.
TCCPreflightFunction loadTCCPreflight() {
    static const TCCPreflightFunction loaded = []() -> TCCPreflightFunction {
        const QString file = qEnvironmentVariable(platform::PrivacyDatabase::fileVariable);
        if (file.isEmpty() || !QFileInfo::exists(file)) return nullptr;
        return &platform::TCCAccessPreflight;
    }();
    return loaded;
}

// The child's side of freshPreflight: with the argument present it prints one number and exits
// without returning. A normal start falls through and carries on.
void runPermissionPreflightMode(int argc, char** argv) {
    bool childMode = false;
    for (int i = 1; i < argc; ++i)
        childMode |= std::strcmp(argv[i], kChildArgument) == 0;
    if (!childMode) return;
    const TCCPreflightFunction preflight = loadTCCPreflight();
    // Without a preflight function it prints -1, which parsePreflightOutput turns into no answer.
    const std::int32_t answer = preflight ? preflight(kAudioCapture, nullptr) : -1;
    std::printf("%d\n", int(answer));
    std::fflush(stdout);
    std::exit(0);
}

AudioPermission& AudioPermission::shared() {
    if (!sharedInstance) {
        // The pointer is set before the refresh, so a call to shared() made during it finds this
        // instance and doesn't create a second.
        sharedInstance = new AudioPermission;
        sharedInstance->refresh();
    }
    return *sharedInstance;
}

void AudioPermission::releaseShared() {
    delete sharedInstance;
    sharedInstance = nullptr;
}

AudioPermission::AudioPermission()
    : inProcessCheck(&askInProcess),
      childCheck([](const QString& executable) { return freshPreflight(executable); }) {}

AudioPermission::~AudioPermission() = default;

void AudioPermission::setState(State state) {
    platform::assertMainThread();
    platform::assignObserved(this, state_, state, &AudioPermission::stateChanged);
}

void AudioPermission::setRefreshingFromCopy(bool refreshing) {
    platform::assignObserved(this, isRefreshingFromCopy_, refreshing,
                             &AudioPermission::isRefreshingFromCopyChanged);
}

AudioPermission::State AudioPermission::stateFromPreflight(std::int32_t answer) {
    switch (answer) {
    case 0:
        return State::allowed;
    case 1:
        return State::missing;
    default:
        return State::unknown;
    }
}

QString AudioPermission::stateName(State state) {
    static constexpr platform::RawValues<State, 4> names{{{State::unknown, "unknown"},
                                                          {State::asking, "asking"},
                                                          {State::allowed, "allowed"},
                                                          {State::missing, "missing"}}};
    return platform::rawValueIn(names, state);
}

std::optional<AudioPermission::State> AudioPermission::preflight() const {
    const std::optional<std::int32_t> answer = inProcessCheck ? inProcessCheck() : std::nullopt;
    if (!answer) return std::nullopt;
    return stateFromPreflight(*answer);
}

// Returns what is known now, which the copy may still correct later. An undecided answer leaves
// the earlier state in place, and a running request is left alone.
AudioPermission::State AudioPermission::refresh() {
    platform::assertMainThread();
    if (state_ == State::asking) return state_;
    const std::optional<State> answer = preflight();
    if (isDecided(answer)) setState(*answer);
    if (state_ != State::allowed) refreshFromCopy();
    return state_;
}

void AudioPermission::refreshFromCopy() {
    // One copy at a time: refresh() may be called for every gesture, and each copy is a whole
    // process.
    if (isRefreshingFromCopy_) return;
    setRefreshingFromCopy(true);
    refreshTask_ = runRefreshFromCopy();
}

Task AudioPermission::runRefreshFromCopy() {
    QPointer<AudioPermission> self(this);
    const std::optional<State> answer = co_await freshState();
    if (!self) co_return;
    // A request may have begun during the wait, and its asking state must not be overwritten from
    // here.
    if (isDecided(answer) && state_ != State::asking) setState(*answer);
    setRefreshingFromCopy(false);
}

// The background work gets its own copies of the check and the path and never touches this object,
// which may be gone by the time the child answers.
Async<std::optional<AudioPermission::State>> AudioPermission::freshState() {
    QPointer<AudioPermission> self(this);
    // The executable's path is looked up here, on the main thread; the child runs elsewhere.
    const QString executable =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // A lambda written inside the co_await expression would be destroyed twice (g++ 12).
    auto work =
        inBackground([check = childCheck, executable] { return check ? check(executable) : std::nullopt; });
    const std::optional<std::int32_t> answer = co_await work;
    if (!answer) co_return std::nullopt;
    // Logs only an answer that differs from the last one logged, since the watcher asks again and
    // again.
    if (self && self->lastLoggedFresh_ != answer) {
        self->lastLoggedFresh_ = answer;
        audioPermissionLog().notice(
            QStringLiteral("System Audio Recording, fresh from the system: %1").arg(*answer));
    }
    co_return stateFromPreflight(*answer);
}

// Tries the cheap answers first, then probes the output until the system answers, a probe gets
// audio cycles or the timeout passes. True means allowed; false also covers a request already
// running and a missing output.
Async<bool> AudioPermission::request(std::optional<OutputDevice> output, Seconds timeout) {
    platform::assertMainThread();
    QPointer<AudioPermission> self(this);
    const State current = refresh();
    if (current == State::asking) co_return false;
    if (current == State::allowed) co_return true;

    const std::optional<State> fresh = co_await freshState();
    if (!self) co_return false;
    if (isDecided(fresh)) {
        setState(*fresh);
        co_return *fresh == State::allowed;
    }
    // Nothing can be probed without an output, so the state stays as it was.
    if (!output) co_return false;

    // Set before the first probe, so that refresh() and a copy still running leave the state to
    // this request.
    setState(State::asking);
    const auto box = std::make_shared<Decided>();
    Task watcher = watch(box);
    auto& scheduler = Scheduler::shared();
    const Seconds deadline = scheduler.now() + timeout;

    // Probes decide only while the system gives no answer: a cycle means capture works.
    const std::function<bool()> answered = [box] { return box->state.has_value(); };
    State verdict = State::missing;
    for (;;) {
        // Each probe gets the time left, held between 0.1 and 2.0 seconds: with 5 left it gets
        // 2.0, with 0.03 left still 0.1, so the last one can overrun the deadline slightly.
        const Seconds left = deadline - scheduler.now();
        const std::optional<ProbeResult> probe =
            co_await probeSystemAudio(*output, true, answered, std::clamp(left, 0.1, 2.0));
        if (!probe) break;
        if (probe->cycles > 0) {
            verdict = State::allowed;
            break;
        }
        const bool cancelled = co_await isCancelled();
        // The box is read again after the waits, because the watcher may have filled it meanwhile.
        if (box->state || cancelled || !(scheduler.now() < deadline)) break;
    }
    watcher.cancel();

    if (!self) co_return false;
    // One last question to the system before the probes' verdict is used.
    if (!box->state) {
        const std::optional<State> last = co_await freshState();
        if (isDecided(last)) box->state = last;
    }
    if (!self) co_return false;
    // The system's answer wins over the probes: if it says missing, the result is missing even
    // after a probe with cycles.
    const State final = box->state.value_or(verdict);
    setState(final);
    audioPermissionLog().notice(QStringLiteral("System Audio Recording: %1").arg(stateName(final)));
    co_return state_ == State::allowed;
}

// Asks every half second until an answer is decided, then leaves it in the box. The box is shared,
// so it stays valid even if the request ends first. Cancelling allows one more look before the
// loop ends.
Task AudioPermission::watch(std::shared_ptr<Decided> box) {
    QPointer<AudioPermission> self(this);
    for (;;) {
        const bool cancelledBefore = co_await isCancelled();
        if (!cancelledBefore) {
            const bool slept = co_await sleepFor(0.5);
            (void)slept; // cut short by cancellation: still one more look
        }
        if (!self) co_return;
        const std::optional<State> answer = co_await self->freshState();
        if (isDecided(answer)) {
            box->state = answer;
            co_return;
        }
        const bool cancelled = co_await isCancelled();
        if (cancelled) co_return;
    }
}

std::optional<std::int32_t> AudioPermission::freshPreflight(const QString& executable, int timeoutMs) {
    if (executable.isEmpty()) return std::nullopt;
    return readPreflightChild(executable, {QString::fromLatin1(kChildArgument)}, timeoutMs);
}

// Blocks its thread for up to timeoutMs at the start and again at the finish, so it belongs in the
// background. Only a normal exit with code 0 has its output read.
std::optional<std::int32_t> AudioPermission::readPreflightChild(const QString& program,
                                                                const QStringList& arguments, int timeoutMs) {
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // With no input and its errors discarded, the child can't wait for typing, and standard output
    // carries just the answer.
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(timeoutMs)) return std::nullopt;
    if (!child.waitForFinished(timeoutMs)) {
        // Hung: no answer, and nothing left running.
        child.kill();
        child.waitForFinished(timeoutMs);
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
    return parsePreflightOutput(child.readAllStandardOutput());
}

// Accepts one whole decimal number with an optional sign, ignoring space around it: "1\n" gives 1,
// while "1 x" and "-1" give nothing.
std::optional<std::int32_t> AudioPermission::parsePreflightOutput(const QByteArray& output) {
    const QString text = QString::fromUtf8(output).trimmed();
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    // A sign with no digits after it is not a number.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after every digit, so the 64-bit value can't overflow however long the text is.
        // 2147483648 passes nine digits as 214748364 and is refused at the tenth.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0))
            return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt; // a negative answer is no answer
    return std::int32_t(value);
}

} // namespace mufflin
