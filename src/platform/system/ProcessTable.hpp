#pragma once
// ProcessTable: the machine's processes as the program can ask the system about them: the
// list of pids, the executable path and short name of a pid, the program's own pid, and
// the optional look-up of the process responsible for another (the app a helper works
// for), which the system may not offer.
//
// On a simulated machine the answers come from the simulated world, so they always agree
// with the audio server and the workspace: every process of the installed
// SimulatedAudioServer (those it has process objects for and the others its scene lists),
// with the scene's "self" process as the program's own. Otherwise they come from the real
// machine's /proc. No state of its own; any thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mufflin::platform {

class ProcessTable {
public:
    // The system's function that names the process responsible for a pid: an answer below
    // 1 means it knows none.
    using ResponsiblePIDFunction = std::function<std::int32_t(std::int32_t pid)>;

    // Every running process, in the system's order.
    static std::vector<std::int32_t> allPIDs();
    // The full path of the process's executable; none for an unknown pid or one without.
    static std::optional<QString> executablePath(std::int32_t pid);
    // The short process name the system keeps (its executable's file name, at most 32
    // characters); none for an unknown pid.
    static std::optional<QString> name(std::int32_t pid);
    // The program's own pid; 0 when the world names no own process.
    static std::int32_t ownPID();
    // The responsibility look-up, or an empty function when the system lacks it. On the
    // real machine a process works for its oldest ancestor that runs the same executable
    // (the helper processes of browsers and other multi-process apps).
    static ResponsiblePIDFunction responsiblePIDFunction();
    // The parent of a pid; 0 when unknown.
    static std::int32_t parentPID(std::int32_t pid);
    // The Flatpak app a pid runs in; empty when it runs outside one (or the world is simulated).
    static QString flatpakID(std::int32_t pid);
};

} // namespace mufflin::platform
