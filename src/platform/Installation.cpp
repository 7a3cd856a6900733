/*
 * Paths are composed from a prefix and the two folders fixed at build time, and isComplete checks
 * the files on disk. The function of goes the other way and cuts the prefix off an executable's
 * path. preferredFor tries that first and then the given prefixes in order; forThisProgram calls
 * it for the running program.
 */
#include "platform/Installation.hpp"

#include "platform/Log.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mufflin::platform {

namespace {

// A folder below the prefix, or where the build put it when it was given as a full path.
QString belowPrefix(const QString& prefix, const QString& folder) {
    // filePath returns an absolute folder unchanged: /usr with bin gives /usr/bin, but /opt/bin
    // stays /opt/bin.
    return QDir(prefix).filePath(folder);
}

const QString installBinFolder = QStringLiteral(MUFFLIN_INSTALL_BINDIR);
const QString installDataFolder = QStringLiteral(MUFFLIN_INSTALL_DATADIR);

} // namespace

QString Installation::program() const {
    return belowPrefix(prefix, installBinFolder) + QStringLiteral("/mufflin");
}

QString Installation::desktopEntry() const {
    return belowPrefix(prefix, installDataFolder) + QStringLiteral("/applications/") +
           QLatin1String(bundleIdentifier) + QStringLiteral(".desktop");
}

QString Installation::iconThemeFolder() const {
    return belowPrefix(prefix, installDataFolder) + QStringLiteral("/icons");
}

bool Installation::isComplete() const {
    const QFileInfo executable(program());
    return executable.isFile() && executable.isExecutable() && QFileInfo(desktopEntry()).isFile();
}

std::optional<Installation> Installation::of(const QString& executable) {
    const QString path = QFileInfo(executable).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist.
    if (path.isEmpty()) return std::nullopt;
    // <prefix>/bin/mufflin, with the build's own name for bin.
    const QString tail = u'/' + installBinFolder + QStringLiteral("/mufflin");
    // An absolute program folder tells nothing about the prefix. The tail starts with a slash, so
    // with bin as the folder /opt/xbin/mufflin does not match.
    if (QDir::isAbsolutePath(installBinFolder) || !path.endsWith(tail)) return std::nullopt;
    Installation installation{path.chopped(tail.size())};
    // /usr/bin/mufflin leaves /usr, but /bin/mufflin leaves an empty text, which would make the
    // composed paths relative.
    if (installation.prefix.isEmpty()) installation.prefix = QStringLiteral("/");
    // A build folder may also end in bin/mufflin; the missing desktop entry tells it apart.
    if (!installation.isComplete()) return std::nullopt;
    return installation;
}

std::optional<Installation> Installation::preferredFor(const QString& executable,
                                                       const QStringList& prefixes) {
    if (auto own = of(executable)) return own;
    for (const QString& prefix : prefixes) {
        Installation installation{QDir::cleanPath(prefix)};
        if (installation.isComplete()) return installation;
    }
    return std::nullopt;
}

std::optional<Installation> Installation::forThisProgram() {
    return preferredFor(QCoreApplication::applicationFilePath(), knownPrefixes());
}

QStringList Installation::knownPrefixes() {
    QStringList prefixes{QStringLiteral(MUFFLIN_INSTALL_PREFIX), QStringLiteral(MUFFLIN_PACKAGE_PREFIX)};
    // Both macros may name the same prefix; the first stays, so the order holds.
    prefixes.removeDuplicates();
    return prefixes;
}

} // namespace mufflin::platform
