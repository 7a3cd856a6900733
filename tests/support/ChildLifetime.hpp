#pragma once
// Whatever a test starts ends with it. A test that crashes, or that CTest kills at its
// timeout, runs no destructor; so every server, bus and program a test starts asks the
// kernel for SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG), and none of
// them outlives the test. Start them from the main thread.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace mufflin::test {

// For a QProcess, before it starts.
inline void endWithTest(QProcess& process) {
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended before the request was made.
        if (::getppid() != test) ::_exit(127);
    });
}

// For a child started with posix_spawn, which runs no code of ours before the program: the
// command line that runs `program` with the same request made by setpriv, which then
// becomes the program (same process id).
inline QStringList endingWithTest(const QString& program, const QStringList& arguments) {
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig"), QStringLiteral("KILL"),
                       QStringLiteral("--"), program} +
           arguments;
}

} // namespace mufflin::test
