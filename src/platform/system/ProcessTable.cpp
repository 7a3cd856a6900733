/*
 * Answers process queries mostly by reading /proc afresh on each call, with nothing cached.
 * File-local helpers do the reading, so the look-up function handed out by the class can use them
 * without holding on to the object. A process that ends between two reads just yields empty
 * content, which becomes an "unknown" answer: an empty optional, 0, -1 or an empty string.
 */
#include "platform/system/ProcessTable.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace mufflin::platform {

namespace {

QString procPath(std::int32_t pid, const char* leaf) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(leaf));
}

// Empty for a missing or unreadable file as well as for an empty one, so callers test only the
// content.
QByteArray readProcFile(std::int32_t pid, const char* leaf) {
    QFile file(procPath(pid, leaf));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64 * 1024);
}

std::optional<QString> realExecutablePath(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    QString path = QFileInfo(procPath(pid, "exe")).symLinkTarget();
    // An executable replaced while running reads as "path (deleted)".
    if (path.endsWith(QLatin1String(" (deleted)"))) path.chop(10);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::int32_t realParentPID(std::int32_t pid) {
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so read after the last ')'.
    const QByteArray stat = readProcFile(pid, "stat");
    // For "42 (a) b) S 7 ..." this finds the ')' before " S"; skipping it and the space leaves "S
    // 7 ...", so field 1 is the parent, 7.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : 0;
}

} // namespace

std::int32_t SystemProcessTable::parentPID(std::int32_t pid) const {
    return realParentPID(pid);
}

QString SystemProcessTable::flatpakID(std::int32_t pid) const {
    if (pid <= 0) return {};
    // Readable only for processes of our own user, which are the ones that play to us.
    const QByteArray info = readProcFile(pid, "root/.flatpak-info");
    // A "name=" line counts only inside the [Application] section.
    bool inApplication = false;
    for (const QByteArray& raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inApplication = line == "[Application]";
        else if (inApplication && line.startsWith("name="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

std::vector<std::int32_t> SystemProcessTable::allPIDs() const {
    std::vector<std::int32_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds folders such as "sys", which fail the conversion.
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && pid > 0) pids.push_back(pid);
    }
    return pids;
}

std::optional<QString> SystemProcessTable::executablePath(std::int32_t pid) const {
    return realExecutablePath(pid);
}

std::optional<QString> SystemProcessTable::name(std::int32_t pid) const {
    if (pid <= 0) return std::nullopt;
    const QByteArray comm = readProcFile(pid, "comm").trimmed();
    if (comm.isEmpty()) return std::nullopt;
    return QString::fromUtf8(comm).left(32);
}

std::int32_t SystemProcessTable::ownPID() const {
    return std::int32_t(getpid());
}

ProcessTable::ResponsiblePIDFunction SystemProcessTable::responsiblePIDFunction() const {
    return [](std::int32_t pid) -> std::int32_t {
        const auto exe = realExecutablePath(pid);
        if (!exe) return -1;
        std::int32_t responsible = pid;
        // Bounded, in case the table changes under us into a loop.
        for (int depth = 0; depth < 64; ++depth) {
            const std::int32_t parent = realParentPID(responsible);
            // With 300 under 200 under 100 on one executable, and 100 under a shell, 300 gives
            // 100. A parent whose link cannot be read compares unequal and ends the climb.
            if (parent <= 1 || realExecutablePath(parent) != exe) break;
            responsible = parent;
        }
        return responsible;
    };
}

} // namespace mufflin::platform
