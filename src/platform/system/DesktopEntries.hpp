#pragma once
// DesktopEntries: the applications installed on the desktop, from their XDG desktop entries
// (the "applications" folders of XDG_DATA_HOME and XDG_DATA_DIRS), and the one app-id
// scheme that the audio processes, the running and installed applications and the
// application chooser share: an app's id is the id of the desktop entry that matches it
// (by its self-reported application id, its Flatpak id, its binary or its window class),
// else the name of its binary.
//
// Entries are only read, never run: their Exec line serves to learn the binary they start.
// The index is loaded once on first use and kept as an immutable snapshot, so any thread
// may read it; reload() swaps in a fresh one.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace mufflin::platform {

struct DesktopEntry {
    QString id;     // "org.gnome.Rhythmbox3": the file's path below "applications", '/' as '-', no ".desktop"
    QString name;   // Name, in the user's language where the entry has it
    QString icon;   // Icon: a theme icon name or an absolute path
    QString path;   // the .desktop file
    QString binary; // the file name of the program its Exec (or TryExec) starts
    QString wmClass;   // StartupWMClass
    QString flatpakId; // X-Flatpak, or the app a "flatpak run" line starts
    bool noDisplay = false;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// What a process tells about the app it belongs to; any may be empty.
struct AppHints {
    QString applicationId; // self-reported (PipeWire's "application.id")
    QString flatpakId;
    QString binary; // the executable's file name
    QString windowClass;
};

// An app as the program names it.
struct AppIdentity {
    QString id;        // the desktop entry's id, else the binary's name
    QString name;      // the entry's name, else empty
    QString icon;      // the entry's icon, else empty
    QString entryPath; // the entry's file, else empty
};

class DesktopEntries {
public:
    // The folders searched, most important first.
    static QStringList searchFolders();
    // Reads every entry below the folders; an id found twice keeps its first entry, and an
    // entry marked Hidden hides the id.
    static std::shared_ptr<const DesktopEntries> load(const QStringList& folders);
    // One entry file; none when it is not an application or cannot be read.
    static std::optional<DesktopEntry> parse(const QString& path, const QString& id);

    // The installed index (loaded on first use). Any thread.
    static std::shared_ptr<const DesktopEntries> shared();
    static void reload();

    const QList<DesktopEntry>& entries() const { return entries_; }
    // Case-insensitive.
    const DesktopEntry* byId(const QString& id) const;
    // The entry an app matches, trying its application id, Flatpak id, binary and window
    // class in that order; null when none does.
    const DesktopEntry* match(const AppHints& hints) const;
    // The app id scheme.
    AppIdentity identify(const AppHints& hints) const;

private:
    QList<DesktopEntry> entries_;
};

} // namespace mufflin::platform
