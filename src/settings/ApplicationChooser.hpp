#pragma once
// ApplicationChooser: the window in which the user picks installed applications, as the
// program knows them (platform::Applications: the installed applications, and running ones
// with a bundle of their own), each with its icon and name, sorted by name, with a search
// field that narrows the list as the user types. It only lists: nothing it shows is ever
// opened or run. It opens without blocking and hands the chosen bundle locations (file
// URLs) to a continuation; a cancelled window hands none. chooseApplication reads the one
// chosen bundle back as the identifier its processes carry and the name to show.
//
// The window is modal to the window that asked, and one is open at a time: asking again
// meanwhile, from any window, brings it forward and hands none. It goes through an
// installable chooser: the dialog by default, a fake in tests. What it lists comes with
// each request, from the view that asks. Main thread.

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <optional>

class QDialog;

namespace mufflin {
class AppIconCache;
namespace platform {
class Applications;
}
} // namespace mufflin

namespace mufflin::applicationchooser {

struct Request {
    QString message;
    QString prompt = QStringLiteral("Choose");
    bool allowsMultiple = false;
    // The window that asks, which the chooser is modal to; none when no window did.
    QPointer<QWindow> over;
    // What the window lists and draws: the asking view's apps and their icons, which
    // outlive the window; without the apps it lists nothing.
    const platform::Applications* applications = nullptr;
    AppIconCache* icons = nullptr;
};

struct Entry {
    QString name;
    QString bundleIdentifier;
    QString bundlePath;
    bool operator==(const Entry&) const = default;
};

// What the window lists: one entry per bundle location, sorted by name in the user's
// locale; entries without a bundle identifier are left out.
QList<Entry> entries(const platform::Applications& workspace);
// Whether the entry stays listed while the search field holds query: every word of it is
// found in the name, case and accents aside; an empty query keeps everything.
bool matches(const Entry& entry, const QString& query);

using Chooser = std::function<void(const Request&, std::function<void(QList<QUrl>)>)>;
// Asks the chooser, unless its window is still open: then that one comes forward and then
// gets none at once.
void choose(const Request& request, std::function<void(QList<QUrl>)> then);

// One application picked for a preset: its bundle identifier and its name as shown.
struct Chosen {
    QString bundleIdentifier;
    QString name;
    bool operator==(const Chosen&) const = default;
};
// A bundle's display name without its ".app" (every occurrence, case kept): "Foo.app" is Foo.
QString displayName(const QString& name);
// The bundle at a chosen location; none when nothing lies there or it has no identifier.
std::optional<Chosen> chosenAt(const platform::Applications& workspace, const QUrl& url);
// Asks for one of `workspace`'s applications with the message and the prompt "Choose",
// modal to `over`; then gets none when the window is cancelled or what was picked is no
// bundle with an identifier. The workspace and the icons outlive the window.
void chooseApplication(const QString& message, QWindow* over, const platform::Applications& workspace,
                       AppIconCache& icons, std::function<void(std::optional<Chosen>)> then);

// The dialog itself, not yet shown: for the view tests.
QDialog* makeDialog(const Request& request, std::function<void(QList<QUrl>)> then);

class ScopedChooser {
public:
    explicit ScopedChooser(Chooser chooser);
    ~ScopedChooser();
    ScopedChooser(const ScopedChooser&) = delete;
    ScopedChooser& operator=(const ScopedChooser&) = delete;

private:
    Chooser previous_;
};

} // namespace mufflin::applicationchooser
