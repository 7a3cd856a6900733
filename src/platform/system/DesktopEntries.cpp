/*
 * Reads the desktop entry files into an index and finds the entry that fits what is known of a
 * process or window. load() walks the folders in order of precedence and parse() turns each file
 * into an entry, with readExec() working out the program it starts. match() then tries the hints
 * from the most to the least specific, and identify() adds a fallback for apps without an entry.
 * Callers share one read-only index through shared(); reload() replaces it, and those still
 * holding the old one can go on using it.
 */
#include "platform/system/DesktopEntries.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <mutex>

namespace mufflin::platform {

namespace {

// Undoes the escapes of a value: "a\sb" becomes "a b". Before any other character the backslash is
// dropped and the character kept; a lone backslash at the end stays.
QString unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value.at(++i);
        if (n == u's')
            out.append(u' ');
        else if (n == u'n')
            out.append(u'\n');
        else if (n == u't')
            out.append(u'\t');
        else if (n == u'r')
            out.append(u'\r');
        else
            out.append(n);
    }
    return out;
}

// The Exec line's words, with quoting undone (field codes stay as words of their own).
QStringList execWords(const QString& exec) {
    // The line "/opt/My App/run" %U, with the path in quotes, gives two words: /opt/My App/run and
    // %U. A backslash escapes the next character inside quotes; outside them it is an ordinary
    // one.
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word.append(exec.at(++i));
            else if (c == u'"')
                quoted = false;
            else
                word.append(c);
        } else if (c == u'"') {
            // An opening quote already counts as a word, so an empty pair of quotes yields an
            // empty word instead of vanishing.
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord) words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord) words.append(word);
    return words;
}

// The program an Exec line starts, seen through "env VAR=..." and "flatpak run".
void readExec(const QString& exec, DesktopEntry& entry) {
    // For "env LANG=C /usr/bin/foo %U" the loop drops env and the assignment, and the binary
    // becomes "foo". An empty line leaves the entry as it was.
    QStringList words = execWords(exec);
    while (!words.isEmpty() && QFileInfo(words.first()).fileName() == QLatin1String("env")) {
        words.removeFirst();
        while (!words.isEmpty() && (words.first().contains(u'=') || words.first().startsWith(u'-')))
            words.removeFirst();
    }
    if (words.isEmpty()) return;
    const QString program = QFileInfo(words.first()).fileName();
    if (program == QLatin1String("flatpak") && words.contains(QLatin1String("run"))) {
        QString command;
        // In "flatpak run --command=foo org.example.App" the options are passed over, the command
        // is noted and the first plain word is the app's id. An id already taken from the
        // X-Flatpak key is kept.
        for (qsizetype i = words.indexOf(QLatin1String("run")) + 1; i < words.size(); ++i) {
            const QString& w = words.at(i);
            if (w.startsWith(QLatin1String("--command="))) command = w.mid(10);
            if (w.startsWith(u'-')) continue;
            if (entry.flatpakId.isEmpty()) entry.flatpakId = w;
            break;
        }
        // Without a --command option this is empty, which lets parse() fall back to TryExec.
        entry.binary = QFileInfo(command).fileName();
        return;
    }
    entry.binary = program;
}

QStringList languageKeys() {
    // "de_AT.UTF-8@euro" tries de_AT@euro, de_AT, de@euro, de.
    const QString locale = QLocale::system().name(); // de_AT
    const QString language = locale.section(u'_', 0, 0);
    // The full name goes before the bare language, so for de_AT a Name[de_AT] wins over a
    // Name[de].
    QStringList keys{locale};
    if (language != locale) keys.append(language);
    return keys;
}

// Guards the pointer below, not the index it points to, which is not changed once it is shared.
std::mutex sharedMutex;
std::shared_ptr<const DesktopEntries> sharedIndex;

} // namespace

// The user's own folder comes first, because load() keeps the first file it meets for an id; an
// entry there thus replaces the system's entry of the same id.
QStringList DesktopEntries::searchFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(home + QStringLiteral("/applications"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

std::optional<DesktopEntry> DesktopEntries::parse(const QString& path, const QString& id) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool inMain = false, application = false, hidden = false;
    QString exec, tryExec;
    QMap<QString, QString> localizedNames;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as those for an entry's actions, can have Name and Exec keys too;
            // reading them would overwrite those of the application itself.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        // For a localized name the language is cut out of the key: Name[de] loses its first five
        // characters and the closing bracket, which leaves "de".
        if (key == QLatin1String("Type"))
            application = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key.startsWith(QLatin1String("Name[")))
            localizedNames.insert(key.mid(5).chopped(1), value);
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
        else if (key == QLatin1String("X-Flatpak"))
            entry.flatpakId = value;
        else if (key == QLatin1String("NoDisplay"))
            entry.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (!application || hidden) return std::nullopt;
    for (const QString& language : languageKeys())
        if (localizedNames.contains(language)) {
            entry.name = localizedNames.value(language);
            break;
        }
    // Done after the whole file is read, as the keys can come in any order and an X-Flatpak id has
    // to be known before the Exec line is considered.
    readExec(exec, entry);
    if (entry.binary.isEmpty() && !tryExec.isEmpty()) entry.binary = QFileInfo(tryExec).fileName();
    return entry;
}

std::shared_ptr<const DesktopEntries> DesktopEntries::load(const QStringList& folders) {
    auto index = std::make_shared<DesktopEntries>();
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort(); // a stable order, whatever the file system's
        for (const QString& path : paths) {
            // The id comes from the path below the folder: kde/foo.desktop becomes kde-foo, so
            // files of the same name in different subfolders stay apart.
            QString id = root.relativeFilePath(path);
            id.chop(8); // ".desktop"
            id.replace(u'/', u'-');
            if (seen.contains(id)) continue;
            seen.insert(id); // a hidden or broken entry still hides the id below it
            if (auto entry = parse(path, id)) index->entries_.append(*entry);
        }
    }
    return index;
}

std::shared_ptr<const DesktopEntries> DesktopEntries::shared() {
    // The lock is held while the index is first loaded, so threads that ask at the same time wait
    // for one reading instead of each starting their own.
    std::lock_guard lock(sharedMutex);
    if (!sharedIndex) sharedIndex = load(searchFolders());
    return sharedIndex;
}

void DesktopEntries::reload() {
    // The files are read before the lock is taken, so callers of shared() get the previous index
    // meanwhile and do not wait for the disk.
    auto fresh = load(searchFolders());
    std::lock_guard lock(sharedMutex);
    sharedIndex = std::move(fresh);
}

// Accepts an id with or without the .desktop ending, in any case. The pointer leads into this
// index, so the caller has to hold the index for as long as it uses the entry.
const DesktopEntry* DesktopEntries::byId(const QString& id) const {
    if (id.isEmpty()) return nullptr;
    QString wanted = id;
    if (wanted.endsWith(QLatin1String(".desktop"))) wanted.chop(8);
    for (const DesktopEntry& entry : entries_)
        if (entry.id.compare(wanted, Qt::CaseInsensitive) == 0) return &entry;
    return nullptr;
}

// The order of the hints decides: an explicit app id, then the Flatpak id, the binary and last the
// window class. Empty hints are skipped, since they would otherwise match entries that lack the
// field. The result is null when nothing fits.
const DesktopEntry* DesktopEntries::match(const AppHints& hints) const {
    if (const auto* entry = byId(hints.applicationId)) return entry;
    if (!hints.flatpakId.isEmpty()) {
        if (const auto* entry = byId(hints.flatpakId)) return entry;
        for (const DesktopEntry& entry : entries_)
            if (entry.flatpakId == hints.flatpakId) return &entry;
    }
    // A binary or a class may match several entries; one that is shown wins.
    auto best = [&](auto&& matches) -> const DesktopEntry* {
        const DesktopEntry* found = nullptr;
        for (const DesktopEntry& entry : entries_) {
            if (!matches(entry)) continue;
            if (!entry.noDisplay) return &entry;
            if (!found) found = &entry;
        }
        return found;
    };
    if (!hints.binary.isEmpty()) {
        // An entry named like the binary is not taken at this step if it belongs to a Flatpak, as
        // an unpackaged program may share its name.
        if (const auto* entry = byId(hints.binary); entry && entry->flatpakId.isEmpty()) return entry;
        if (const auto* entry = best([&](const DesktopEntry& e) { return e.binary == hints.binary; }))
            return entry;
    }
    if (!hints.windowClass.isEmpty()) {
        // The class an entry declares for itself goes before a mere likeness to its id or binary.
        if (const auto* entry = best([&](const DesktopEntry& e) {
                return e.wmClass.compare(hints.windowClass, Qt::CaseInsensitive) == 0;
            }))
            return entry;
        if (const auto* entry = byId(hints.windowClass)) return entry;
        if (const auto* entry = best([&](const DesktopEntry& e) {
                return e.binary.compare(hints.windowClass, Qt::CaseInsensitive) == 0;
            }))
            return entry;
    }
    return nullptr;
}

AppIdentity DesktopEntries::identify(const AppHints& hints) const {
    if (const auto* entry = match(hints)) return {entry->id, entry->name, entry->icon, entry->path};
    AppIdentity identity;
    // With no entry, the name, icon and path stay empty and the id is the binary, or else the app
    // id. The window class is not used, so with that hint alone the id is empty too.
    identity.id = !hints.binary.isEmpty() ? hints.binary : hints.applicationId;
    return identity;
}

} // namespace mufflin::platform
