#pragma once
// UpdateController: the stand-in for the self-update framework's updater controller. It is
// inert: it never downloads, installs or runs anything. It is made unstarted, and starting
// it only records that it would now check on its schedule. A build without the bundle's
// update key never starts it (the program's own path for such a build), so the stand-in
// mostly answers "not started".
//
// Like the framework, it keeps two settings of its own (whether it checks automatically,
// and whether it also downloads and installs what it finds) in the store it is given, asks
// its delegate for the feed, and tells it before an update is shown. A check the user asks
// for finds nothing to do here and says so in the log.
//
// The application makes one at start-up and keeps it for the life of the program; main
// thread.

#include <QString>

namespace mufflin::platform {

class UserDefaults;

class UpdateController {
public:
    // What the program answers the framework.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The HTTPS feed of updates.
        virtual QString feedURL() const = 0;
        virtual bool allowsGentleReminders() const = 0;
        // Before an update is shown: whether the framework's own interface will show it,
        // and whether the check that found it was the user's.
        virtual void willShowUpdate(bool handledByInterface, bool userInitiated) = 0;
    };

    // Where the two settings are kept in the defaults store.
    static constexpr char checksKey[] = "updatesCheckAutomatically";
    static constexpr char installsKey[] = "updatesInstallAutomatically";

    // Unstarted; the store outlives it.
    explicit UpdateController(UserDefaults& store) : store_(store) {}

    Delegate* delegate() const { return delegate_; }
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }

    bool isStarted() const { return started_; }
    void start();

    // True unless the user turned it off.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);
    // False unless the user turned it on.
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool downloads);

    // A check the user asked for.
    void checkForUpdates();
    // How many checks were asked for (tests).
    int userChecks() const { return userChecks_; }

private:
    UserDefaults& store_;
    bool started_ = false;
    Delegate* delegate_ = nullptr;
    int userChecks_ = 0;
};

} // namespace mufflin::platform
