#pragma once
// AudioProcessMonitor: the processes the audio server knows, one AudioProcess per process
// object, each with the app it belongs to, ordered by name.
//
// It learns of changes only through audio-server listeners (the system's process list,
// and per process whether it runs any audio) and re-reads on each: the read of the server
// runs in the background, at most one at a time, and any number of requests during a
// read lead to exactly one more. A read that finds a new process object is followed by
// one more once its listener is in place, so a change in between is not lost. Everything
// else (which app a process belongs to, the rules for system helpers, the order,
// publishing) runs on the main thread. `processes` notifies only when the list changes;
// onChange runs after every refresh.
//
// Created once at start-up, before OutputDeviceMonitor, over the desktop's running
// applications it is handed (which outlive it), and owned by the volume model, which sets
// onChange. A read is asked for and published on the main thread, which both
// assert; the background read touches no field of the monitor.

#include "audio/AudioProcess.hpp"
#include "audio/CoreAudioHelpers.hpp"
#include "platform/Task.hpp"
#include "platform/system/Applications.hpp"
#include "platform/system/ProcessTable.hpp"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mufflin {

class AudioProcessMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<mufflin::AudioProcess> processes READ processes NOTIFY processesChanged)

public:
    // What one read of the audio server yields: every process object id (for the
    // listeners) and an entry per usable process object.
    struct ProcessObjects {
        struct Entry {
            AudioObjectID id = 0;
            std::int32_t pid = 0;
            bool runsOutput = false;
            bool runsInput = false;
            friend bool operator==(const Entry&, const Entry&) = default;
        };
        std::vector<AudioObjectID> ids;
        std::vector<Entry> entries;
    };

    // Calling apps, in order of preference.
    static constexpr const char* faceTimeID = "com.apple.FaceTime";
    static constexpr const char* phoneID = "com.apple.mobilephone";
    static constexpr const char* whatsAppID = "net.whatsapp.WhatsApp";

    // Installs the process-list listener, then reads the server once on this thread, so
    // the first list exists on return.
    explicit AudioProcessMonitor(platform::Applications& applications, QObject* parent = nullptr);
    ~AudioProcessMonitor() override;

    const QList<AudioProcess>& processes() const { return processes_; }

    // Set once by the volume model; runs after every refresh, changed or not.
    std::function<void()> onChange;

    // Asks for a re-read; the listeners call it.
    void scheduleRead();

    // Reads the process objects from the audio server. Any thread; touches no monitor.
    static ProcessObjects readProcessObjects();

signals:
    void processesChanged();

private:
    // Which app a pid belongs to, cached per process object.
    struct Identity {
        std::int32_t pid = 0;
        std::int32_t appPID = 0;
        std::optional<QString> bundleID;
        QString name;
        bool isRegularApp = false;
    };
    // What the owner rules need to know of the moment, gathered once per refresh.
    struct Context {
        explicit Context(QList<platform::RunningApplication> running);
        QList<platform::RunningApplication> running;
        // Indexes into running, so each process is placed without a walk through every app:
        // the first app with each pid, and the regular apps by bundle folder, in order.
        QHash<std::int32_t, qsizetype> appByPID;
        QHash<QString, QList<qsizetype>> regularAppsByBundlePath;
        std::optional<platform::RunningApplication> callApp;
        bool screenSharing = false;

        std::optional<platform::RunningApplication> appWithPID(std::int32_t pid) const;
    };

    static Task runRead(QPointer<AudioProcessMonitor> self);
    void refresh(const ProcessObjects& read);
    Identity identity(AudioObjectID id, std::int32_t pid, const Context& context);
    AudioProcess applyOwnerRules(const ProcessObjects::Entry& entry, const Identity& identity,
                                 const Context& context) const;

    static std::optional<QString> callAppID(const QList<platform::RunningApplication>& running,
                                            const QSet<std::int32_t>& inputPIDs);
    static bool isScreenSharingActive(const QList<platform::RunningApplication>& running);
    // The first regular app (in running order, not the process itself) whose bundle holds
    // the process's executable.
    static std::optional<platform::RunningApplication> owningApp(std::int32_t pid, const Context& context);
    static std::optional<QString> executablePath(std::int32_t pid);
    static QString fallbackProcessName(std::int32_t pid);

    QList<AudioProcess> processes_;
    platform::Applications& applications_;
    std::unique_ptr<PropertyListener> listListener_;
    std::map<AudioObjectID, std::unique_ptr<PropertyListener>> playingListeners_;
    std::map<AudioObjectID, Identity> identities_;
    std::map<AudioObjectID, int> misses_;
    // The read that runs, and whether another was asked for meanwhile.
    Task read_;
    bool needsAnotherRead_ = false;
    // Looked up once: the system may not offer it.
    platform::ProcessTable::ResponsiblePIDFunction responsiblePIDFunction_;
};

} // namespace mufflin
