/*
 * Turns the audio server's process objects into a name-sorted list in which each process is
 * credited to an app. A listener calls scheduleRead, runRead fetches ids and flags in the
 * background, and refresh then drops state for vanished ids, adds listeners and builds one
 * Context. Each entry passes through identity, which finds and caches the owning app, and then
 * applyOwnerRules, which overrides that result for known system helpers. The overrides depend on
 * whether a call or screen sharing is going on, so they are worked out anew on each refresh and
 * stay out of the cache.
 */
#include "audio/AudioProcessMonitor.hpp"
#include "platform/MainThread.hpp"

#include "audio/SystemAudioOwner.hpp"
#include "platform/Collation.hpp"
#include "platform/Observed.hpp"
#include "platform/hal/AudioServer.hpp"

#include <QSet>

#include <algorithm>
#include <set>

namespace mufflin {

namespace hal = platform::hal;
using platform::Applications;
using platform::ProcessTable;
using platform::RunningApplication;

namespace {

constexpr PropertyAddress globalAddress(std::uint32_t selector) {
    return {selector, hal::kScopeGlobal, hal::kMainElement};
}

// A look-up that has found no app this many times is not tried again.
constexpr int maxMisses = 3;

std::optional<RunningApplication> firstWithBundleID(const QList<RunningApplication>& running,
                                                    const QString& bundleID) {
    for (const auto& app : running)
        if (app.bundleIdentifier == bundleID) return app;
    return std::nullopt;
}

} // namespace

AudioProcessMonitor::AudioProcessMonitor(platform::Applications& applications, QObject* parent)
    : QObject(parent), applications_(applications),
      responsiblePIDFunction_(ProcessTable::shared().responsiblePIDFunction()) {
    // Installed before the first read, so a process that appears during that read still triggers
    // another. The QPointer makes a callback that arrives after destruction do nothing.
    listListener_ =
        std::make_unique<PropertyListener>(hal::kSystemObject, globalAddress(hal::kProcessObjectList),
                                           [self = QPointer<AudioProcessMonitor>(this)] {
                                               if (self) self->scheduleRead();
                                           });
    refresh(readProcessObjects());
}

AudioProcessMonitor::~AudioProcessMonitor() = default;

// ---- Reading ---------------------------------------------------------------------------

void AudioProcessMonitor::scheduleRead() {
    platform::assertMainThread();
    if (read_.isRunning()) {
        // The running read may already have passed the value that changed, so its result cannot
        // answer this request; runRead looks at the flag once it has published.
        needsAnotherRead_ = true;
        return;
    }
    read_ = runRead(QPointer<AudioProcessMonitor>(this));
}

// Static, with the QPointer held as a parameter in the coroutine frame, so it can resume after the
// monitor is gone and find that out. Self is therefore tested after the last await.
Task AudioProcessMonitor::runRead(QPointer<AudioProcessMonitor> self) {
    const ProcessObjects read = co_await inBackground([] { return readProcessObjects(); });
    const bool cancelled = co_await isCancelled();
    if (cancelled || !self) co_return;
    // Done reading: the refresh may ask for the next read in this field.
    self->read_.detach();
    self->refresh(read);
    // Self is tested again because refresh emits a signal and runs onChange, either of which may
    // delete the monitor.
    if (self && self->needsAnotherRead_) {
        self->needsAnotherRead_ = false;
        // The refresh may have started one already, which comes after every request so far.
        if (!self->read_.isRunning()) self->scheduleRead();
    }
}

AudioProcessMonitor::ProcessObjects AudioProcessMonitor::readProcessObjects() {
    ProcessObjects read;
    // When the list cannot be read, ids stays empty, which refresh takes as no processes: it drops
    // the listeners and caches and publishes an empty list.
    try {
        read.ids = readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, hal::kSystemObject);
    } catch (const CoreAudioError&) {
    }
    for (AudioObjectID id : read.ids) {
        // An object without a usable pid gets no entry, but its id stays in ids, so it still gets
        // a listener and is tried again on later reads.
        const auto pid = readFourByteProperty<std::int32_t>(id, globalAddress(hal::kProcessPID));
        if (!pid || *pid <= 0) continue;
        // A flag that cannot be read counts as not running; the process itself stays in the list.
        const auto output =
            readFourByteProperty<std::uint32_t>(id, globalAddress(hal::kProcessIsRunningOutput));
        const auto input =
            readFourByteProperty<std::uint32_t>(id, globalAddress(hal::kProcessIsRunningInput));
        read.entries.push_back({id, *pid, output.value_or(0) != 0, input.value_or(0) != 0});
    }
    return read;
}

// ---- Refresh ---------------------------------------------------------------------------

void AudioProcessMonitor::refresh(const ProcessObjects& read) {
    platform::assertMainThread();
    // Listeners, identities and miss counts live exactly as long as their id is reported, so an id
    // that vanishes and later returns starts afresh.
    const std::set<AudioObjectID> ids(read.ids.begin(), read.ids.end());
    std::erase_if(playingListeners_, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(identities_, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(misses_, [&](const auto& entry) { return !ids.contains(entry.first); });
    bool listenerAdded = false;
    for (AudioObjectID id : read.ids) {
        if (playingListeners_.contains(id)) continue;
        playingListeners_.emplace(
            id, std::make_unique<PropertyListener>(id, globalAddress(hal::kProcessIsRunning),
                                                   [self = QPointer<AudioProcessMonitor>(this)] {
                                                       if (self) self->scheduleRead();
                                                   }));
        // The follow-up read finds these ids already in playingListeners_, so it asks for no
        // further read unless still newer ids turn up.
        listenerAdded = true;
    }
    // A new process's running state may have changed after the read and before its listener
    // was in place, which the server told no one: read once more, now that a change is heard.
    if (listenerAdded) scheduleRead();

    Context context(applications_.runningApplications());
    const std::int32_t ownPID = ProcessTable::shared().ownPID();
    // Collected over all entries before any is placed, because the call app chosen from these pids
    // affects how every helper is credited.
    QSet<std::int32_t> inputPIDs;
    for (const auto& entry : read.entries)
        if (entry.runsInput) inputPIDs.insert(entry.pid);
    if (const auto id = callAppID(context.running, inputPIDs))
        context.callApp = firstWithBundleID(context.running, *id);
    // A call takes precedence over screen sharing. The order of the tests also spares the walk
    // through the process table unless some process uses input and no call app was found.
    context.screenSharing =
        !context.callApp && !inputPIDs.isEmpty() && isScreenSharingActive(context.running);

    QList<AudioProcess> list;
    for (const auto& entry : read.entries) {
        if (entry.pid == ownPID) continue;
        list.append(applyOwnerRules(entry, identity(entry.id, entry.pid, context), context));
    }
    // Names that compare equal, such as "Music" and "music", keep the server's order.
    std::stable_sort(list.begin(), list.end(), [](const AudioProcess& a, const AudioProcess& b) {
        return platform::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });

    platform::assignObserved(this, processes_, std::move(list), &AudioProcessMonitor::processesChanged);
    if (onChange) onChange();
}

std::optional<QString> AudioProcessMonitor::callAppID(const QList<RunningApplication>& running,
                                                      const QSet<std::int32_t>& inputPIDs) {
    // Using input outranks merely running: with FaceTime idle and WhatsApp on the microphone, the
    // first loop returns WhatsApp. With neither using input, the second loop returns FaceTime.
    // Input counts here only when the app's own pid has it, not a helper's.
    QSet<QString> runningIDs, inputIDs;
    for (const auto& app : running) {
        runningIDs.insert(app.bundleIdentifier);
        if (inputPIDs.contains(app.pid)) inputIDs.insert(app.bundleIdentifier);
    }
    for (const char* id : {faceTimeID, phoneID, whatsAppID})
        if (inputIDs.contains(QLatin1String(id))) return QString::fromLatin1(id);
    // WhatsApp counts only while it uses input.
    for (const char* id : {faceTimeID, phoneID})
        if (runningIDs.contains(QLatin1String(id))) return QString::fromLatin1(id);
    return std::nullopt;
}

bool AudioProcessMonitor::isScreenSharingActive(const QList<RunningApplication>& running) {
    if (firstWithBundleID(running, QStringLiteral("com.apple.ScreenSharing"))) return true;
    const ProcessTable& table = ProcessTable::shared();
    // This matches by process name across the whole table, so it is tried only after the cheaper
    // search of the running apps.
    for (std::int32_t pid : table.allPIDs())
        if (pid > 0 && table.name(pid) == QLatin1String("screensharingd")) return true;
    return false;
}

// ---- Identity ------------------------------------------------------------------------

AudioProcessMonitor::Context::Context(QList<RunningApplication> apps) : running(std::move(apps)) {
    // Both indexes store positions in running, so that list must not be reordered or shortened
    // once they are built.
    appByPID.reserve(running.size());
    for (qsizetype i = 0; i < running.size(); ++i) {
        const RunningApplication& app = running[i];
        if (!appByPID.contains(app.pid)) appByPID.insert(app.pid, i);
        // A list per folder, since several running instances can share one bundle path.
        if (app.isRegular && !app.bundlePath.isEmpty()) regularAppsByBundlePath[app.bundlePath].append(i);
    }
}

std::optional<RunningApplication> AudioProcessMonitor::Context::appWithPID(std::int32_t pid) const {
    const auto it = appByPID.constFind(pid);
    if (it == appByPID.cend()) return std::nullopt;
    return running[*it];
}

AudioProcessMonitor::Identity AudioProcessMonitor::identity(AudioObjectID id, std::int32_t pid,
                                                            const Context& context) {
    // A reused object id with another pid is looked up afresh.
    if (const auto cached = identities_.find(id); cached != identities_.end() && cached->second.pid == pid)
        return cached->second;

    // The responsible process is tried first, then the bundle folder around the executable. Say
    // pid 500 has responsible pid 400: if 400 is a regular app, appPID is 400. If it is not, and
    // the executable lies inside the bundle of regular app 300, appPID becomes 300. If no bundle
    // matches, 400 stands, along with its non-regular app if there is one.
    std::int32_t responsible = pid;
    if (responsiblePIDFunction_) {
        const std::int32_t answer = responsiblePIDFunction_(pid);
        if (answer >= 1) responsible = answer;
    }
    Identity found;
    found.pid = pid;
    found.appPID = responsible;

    std::optional<RunningApplication> app = context.appWithPID(responsible);
    if (!app || !app->isRegular) {
        if (auto owner = owningApp(pid, context)) {
            app = owner;
            found.appPID = owner->pid;
        }
    }

    if (app && !app->bundleIdentifier.isEmpty()) {
        found.bundleID = app->bundleIdentifier;
    } else {
        try {
            const QString read = readStringProperty(hal::kProcessBundleID, hal::kScopeGlobal, id);
            // An empty id is treated as none, because applyOwnerRules would otherwise use it as
            // its look-up key in place of the name.
            if (!read.isEmpty()) found.bundleID = read;
        } catch (const CoreAudioError&) {
        }
    }

    if (app && !app->localizedName.isEmpty())
        found.name = app->localizedName;
    else if (const auto own = context.appWithPID(pid); own && !own->localizedName.isEmpty())
        found.name = own->localizedName;
    else if (found.bundleID)
        found.name = *found.bundleID;
    else
        found.name = fallbackProcessName(pid);

    found.isRegularApp = app && app->isRegular;
    int& misses = misses_[id];
    if (!app) ++misses;
    // The first two misses are returned uncached, so an app that registers late is still found on
    // the next refresh. The third miss caches the app-less answer, which ends the repeated
    // look-ups for plain daemons.
    if (app || misses >= maxMisses) identities_[id] = found;
    return found;
}

std::optional<RunningApplication> AudioProcessMonitor::owningApp(std::int32_t pid, const Context& context) {
    const auto path = executablePath(pid);
    if (!path) return std::nullopt;
    // Every folder above the executable is a candidate bundle; the earliest app wins.
    std::optional<qsizetype> first;
    // For "/Applications/A.app/Contents/MacOS/helper" this tries the MacOS folder, Contents, A.app
    // and then "/Applications". It stops at the leading slash, so slash - 1 never goes negative,
    // which lastIndexOf would count from the end.
    for (qsizetype slash = path->lastIndexOf(u'/'); slash > 0; slash = path->lastIndexOf(u'/', slash - 1)) {
        const auto apps = context.regularAppsByBundlePath.constFind(path->left(slash));
        if (apps == context.regularAppsByBundlePath.cend()) continue;
        // The lowest position wins across all the folders, so with nested bundles the order of
        // running decides, not the depth. The process itself is passed over, as it cannot be its
        // own owner.
        for (qsizetype i : *apps)
            if (context.running[i].pid != pid && (!first || i < *first)) first = i;
    }
    if (!first) return std::nullopt;
    return context.running[*first];
}

std::optional<QString> AudioProcessMonitor::executablePath(std::int32_t pid) {
    return ProcessTable::shared().executablePath(pid);
}

QString AudioProcessMonitor::fallbackProcessName(std::int32_t pid) {
    if (const auto path = executablePath(pid); path && !path->isEmpty()) {
        const QString last = path->section(u'/', -1);
        if (!last.isEmpty()) return last;
    }
    // Reached when the path is unknown, empty or ends in a slash; isPlaceholderName recognises
    // this form.
    return QStringLiteral("PID ") + QString::number(pid);
}

// ---- Owner rules ---------------------------------------------------------------------

AudioProcess AudioProcessMonitor::applyOwnerRules(const ProcessObjects::Entry& entry,
                                                  const Identity& identity, const Context& context) const {
    AudioProcess p;
    p.id = entry.id;
    p.pid = entry.pid;
    p.isPlaying = entry.runsOutput;
    p.isUsingInput = entry.runsInput;
    p.appPID = identity.appPID;
    p.bundleID = identity.bundleID;
    p.name = identity.name;
    p.isRegularApp = identity.isRegularApp;

    // Helpers without a bundle id are looked up by their name instead, so the table's keys may be
    // either.
    const QString key = identity.bundleID.value_or(identity.name);
    const auto& known = SystemAudioOwner::known();
    const auto owner = known.constFind(key);

    std::optional<SystemAudioOwner> appOwner;
    // A table entry decides first; the prefixes catch only keys the table lacks. Their trailing
    // dot keeps the app's own id from matching, and two spellings are needed because startsWith is
    // case-sensitive.
    if (owner != known.cend() && owner->kind == SystemAudioOwner::Kind::app)
        appOwner = *owner;
    else if (owner == known.cend() && (key.startsWith(QLatin1String("com.apple.FaceTime.")) ||
                                       key.startsWith(QLatin1String("com.apple.facetime."))))
        appOwner = SystemAudioOwner::app(QString::fromLatin1(faceTimeID), QStringLiteral("FaceTime"));

    if (appOwner) {
        p.bundleID = appOwner->bundleID;
        // A running owner supplies its pid and localized name. Otherwise the process keeps its own
        // pid under the table's name, yet still counts as a regular app.
        if (const auto app = firstWithBundleID(context.running, appOwner->bundleID)) {
            p.appPID = app->pid;
            p.name = app->localizedName.isEmpty() ? appOwner->name : app->localizedName;
        } else {
            p.appPID = entry.pid;
            p.name = appOwner->name;
        }
        p.isRegularApp = true;
        return p;
    }
    // A key with no rule keeps what identity found.
    if (owner == known.cend()) return p;

    if (owner->kind == SystemAudioOwner::Kind::named) {
        // Setting the key as bundle id gives a helper known only by name something to be grouped
        // under; its appPID stays as identity found it.
        p.bundleID = key;
        p.name = owner->name;
        return p;
    }
    // A calling app's helper.
    if (context.callApp && !context.callApp->bundleIdentifier.isEmpty()) {
        // The helper takes on the call app's id, pid and name, so its sound is grouped with that
        // app.
        p.bundleID = context.callApp->bundleIdentifier;
        p.appPID = context.callApp->pid;
        p.name = context.callApp->localizedName.isEmpty() ? identity.name : context.callApp->localizedName;
        p.isRegularApp = true;
    } else if (entry.runsInput && context.screenSharing) {
        p.bundleID = QStringLiteral("com.apple.replayd");
        p.name = QStringLiteral("Screen Sharing");
        p.isUsingInput = true;
        p.isRegularApp = false;
    } else {
        // With no call app and no screen sharing that applies, the helper stands under its own key
        // with a general name, keeping the appPID and isRegularApp from identity.
        p.bundleID = key;
        p.name = QStringLiteral("FaceTime and Phone");
    }
    return p;
}

} // namespace mufflin
