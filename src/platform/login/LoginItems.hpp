#pragma once
// LoginItems: the programs the desktop starts when the user logs in, as far as this
// program is concerned: whether it is one of them, and adding or removing it. The status
// has the four answers the program was designed around; here nothing ever waits for the
// user's approval, so requiresApproval is never given by the desktop's own entry.
//
// AutostartEntry is the desktop's: an XDG autostart entry for the installed program when
// there is one (Installation), else for this program's executable (its absolute path,
// symbolic links resolved), in the user's autostart folder ($XDG_CONFIG_HOME/autostart,
// else ~/.config/autostart), written atomically, its Exec value quoted and escaped by the
// Desktop Entry rules so that any path (spaces, quotes, "%", "$", backslashes) starts
// exactly that file. An entry the user switched off in the desktop's startup settings
// (Hidden, or X-GNOME-Autostart-enabled false) counts as off.
//
// main installs the production one; tests install FakeLoginItems or an entry in a folder
// of their own. Main thread.

#include "platform/Installed.hpp"

#include <QString>

namespace mufflin::platform {

class LoginItems : public Installed<LoginItems> {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItems() = default;
    virtual Status status() const = 0;
    // Each false when it failed.
    virtual bool registerItem() = 0;
    virtual bool unregisterItem() = 0;
    // Shows the user where login items are managed.
    virtual void openSettings() = 0;
};

using ScopedLoginItems = ScopedInstall<LoginItems>;

class AutostartEntry final : public LoginItems {
public:
    // The name of the entry's file: the bundle identifier's.
    static constexpr char fileName[] = "app.mufflin.Mufflin.desktop";

    // An entry that starts the executable at `executable` (resolved to its absolute,
    // canonical path) from the autostart folder `folder` (the user's when empty).
    explicit AutostartEntry(const QString& executable, const QString& folder = {});
    // For the program that is running: the installed one where there is one.
    static AutostartEntry forThisProgram();
    static QString userFolder();

    QString entryPath() const;
    QString executable() const { return executable_; }

    Status status() const override;
    bool registerItem() override;
    bool unregisterItem() override;
    void openSettings() override;
    // An entry that is on but starts another executable (switched on from the build folder
    // before the program was installed) is written again for this one; true when it was.
    bool retarget();

    // The Exec value that starts `path` with no arguments: the path as one quoted
    // argument, "%" doubled (and then run through env, for the desktops that check the
    // program before undoing the "%"). execValue is what the line means; the file holds
    // it escaped as a string value (escapedValue).
    static QString execValue(const QString& path);
    static QString escapedValue(const QString& value);
    // The whole entry for an executable.
    static QByteArray contents(const QString& executable);

private:
    QString executable_;
    QString folder_;
};

// For tests: login items whose answers the test decides, counting what was asked.
class FakeLoginItems final : public LoginItems {
public:
    Status current = Status::notRegistered;
    // A registration waits for the user's approval instead of enabling the item.
    bool needsApproval = false;
    // Registering and unregistering fail and change nothing.
    bool fails = false;
    int registrations = 0, unregistrations = 0, settingsShown = 0;
    mutable int statusReads = 0;

    Status status() const override {
        ++statusReads;
        return current;
    }
    bool registerItem() override {
        ++registrations;
        if (fails) return false;
        current = needsApproval ? Status::requiresApproval : Status::enabled;
        return true;
    }
    bool unregisterItem() override {
        ++unregistrations;
        if (fails) return false;
        current = Status::notRegistered;
        return true;
    }
    void openSettings() override { ++settingsShown; }
};

} // namespace mufflin::platform
