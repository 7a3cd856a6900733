#pragma once
// SingleInstance: one running copy of the program per user session. The first copy holds
// a lock file in the runtime folder (or, when the folder takes no file, a socket bound to a
// name in the abstract namespace, derived from the lock file's path) and, when the session
// has a bus, the bus name of the bundle identifier ("app.mufflin.Mufflin") with an object a
// later copy can call. A later copy finds the lock (or a name) taken, asks the first over
// the bus, when there is one, to open its panel, and ends without touching anything else;
// so two copies never both run taps.
//
// A copy started with a command (a shortcut's action, from the desktop's own shortcut
// settings) claims nothing: it hands the action to the running copy over the bus and ends,
// and with no copy running it starts none.
//
// main claims it right after the application object exists and its options are read,
// before any settings or audio are touched, and keeps the claim for the life of the
// program. Main thread.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace mufflin::platform {

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.mufflin.Mufflin")

public:
    static constexpr char serviceName[] = "app.mufflin.Mufflin";
    static constexpr char objectPath[] = "/app/mufflin/Mufflin";

    ~SingleInstance() override;

    // The claim of the first copy; null when another copy runs, which has then been asked
    // to open its panel when a session bus lets this copy reach it.
    static std::unique_ptr<SingleInstance> claim();
    // The lock file: "app.mufflin.Mufflin.lock" in the runtime folder.
    static QString lockPath();
    // Asks the running copy to run a shortcut's action ("louder") as the shortcut would, and
    // waits for its answer: none when it was asked, else why not, as one line for the user
    // ("Mufflin is not running").
    static std::optional<QString> pressShortcut(const QString& action);

    // Whether the bus name is this copy's (false without a session bus).
    bool ownsBusName() const { return ownsBusName_; }

public slots:
    // Called over the bus by a later copy.
    Q_SCRIPTABLE void OpenPanel();
    // Called over the bus by a copy started with a command: the action's name.
    Q_SCRIPTABLE void PressShortcut(const QString& action);

signals:
    // On the main thread, for each later launch that asked.
    void openPanelRequested();
    void shortcutRequested(const QString& action);

private:
    SingleInstance() = default;

    std::unique_ptr<QLockFile> lock_;
    // The bound socket when the lock file could not be made, else -1.
    int nameSocket_ = -1;
    bool ownsBusName_ = false;
};

} // namespace mufflin::platform
