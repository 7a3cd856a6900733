#pragma once
// ProcessTable: the machine's processes as the program can ask the system about them: the
// list of pids, the executable path and short name of a pid, the program's own pid, and
// the optional look-up of the process responsible for another (the app a helper works
// for), which the system may not offer.
//
// Each world installs its own: the desktop the real machine's (SystemProcessTable, from
// /proc), a simulated machine one that answers from its scene, so it always agrees with
// the audio server and the workspace. Installed on the main thread; its answers may be
// asked for on any thread.

#include "platform/Installed.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mufflin::platform {

class ProcessTable : public Installed<ProcessTable> {
public:
    // The system's function that names the process responsible for a pid: an answer below
    // 1 means it knows none.
    using ResponsiblePIDFunction = std::function<std::int32_t(std::int32_t pid)>;

    virtual ~ProcessTable() = default;

    // Every running process, in the system's order.
    virtual std::vector<std::int32_t> allPIDs() const = 0;
    // The full path of the process's executable; none for an unknown pid or one without.
    virtual std::optional<QString> executablePath(std::int32_t pid) const = 0;
    // The short process name the system keeps (its executable's file name, at most 32
    // characters); none for an unknown pid.
    virtual std::optional<QString> name(std::int32_t pid) const = 0;
    // The program's own pid; 0 when the world names no own process.
    virtual std::int32_t ownPID() const = 0;
    // The responsibility look-up, or an empty function when the system lacks it.
    virtual ResponsiblePIDFunction responsiblePIDFunction() const = 0;
    // The parent of a pid; 0 when unknown.
    virtual std::int32_t parentPID(std::int32_t pid) const = 0;
    // The Flatpak app a pid runs in; empty when it runs outside one.
    virtual QString flatpakID(std::int32_t pid) const = 0;
};

using ScopedProcessTable = ScopedInstall<ProcessTable>;

// The real machine's processes, read from /proc; no state of its own. A process works for
// its oldest ancestor that runs the same executable (the helper processes of browsers and
// other multi-process apps).
class SystemProcessTable final : public ProcessTable {
public:
    std::vector<std::int32_t> allPIDs() const override;
    std::optional<QString> executablePath(std::int32_t pid) const override;
    std::optional<QString> name(std::int32_t pid) const override;
    std::int32_t ownPID() const override;
    ResponsiblePIDFunction responsiblePIDFunction() const override;
    std::int32_t parentPID(std::int32_t pid) const override;
    QString flatpakID(std::int32_t pid) const override;
};

} // namespace mufflin::platform
