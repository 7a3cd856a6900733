#pragma once
// What a process costs, read from outside through /proc the way a person's tools read it:
// CPU time of all its threads, resident memory (and its proportional share, which counts a
// page shared with other programs in part), and the wake-ups of its threads. A process that
// is gone reads as 0.

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace mufflin::bench {

// User and system CPU seconds of all the process's threads so far.
inline double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line (11 and 12 after the name).
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory (VmRSS) in MB; the benchmark's own process by default.
inline double residentMB(qint64 pid = 0) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Proportional set size (Pss) in MB: the resident pages, each shared page divided among the
// processes that map it.
inline double proportionalMB(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Context switches of one thread so far, from its status file.
inline double threadSwitches(const QString& statusPath) {
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    double total = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return total;
}

// Context switches of all of a process's threads so far: each one is a wake-up.
inline double contextSwitches(qint64 pid) {
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += threadSwitches(tasks + u'/' + task + QStringLiteral("/status"));
    return total;
}

// The same for the main thread alone, the one that runs the event loop and every timer.
inline double mainThreadSwitches(qint64 pid) {
    return threadSwitches(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
}

} // namespace mufflin::bench
