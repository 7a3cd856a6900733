#include "simulated/SimulatedProcessTable.hpp"

namespace mufflin::platform {

namespace {

using Process = hal::SimulatedAudioServer::Process;

// An app is a process with an activation policy; a helper owned by bundle identifier
// belongs to the first such app.
std::int32_t appPID(const std::vector<Process>& all, const QString& bundleID) {
    for (const auto& p : all)
        if (p.bundleID == bundleID && p.activation != Process::Activation::none) return p.pid;
    return -1;
}

} // namespace

std::vector<std::int32_t> SimulatedProcessTable::allPIDs() const {
    std::vector<std::int32_t> pids;
    for (const auto& p : server_.allProcesses())
        pids.push_back(p.pid);
    return pids;
}

std::optional<QString> SimulatedProcessTable::executablePath(std::int32_t pid) const {
    // Asked once per process at every refresh: no copy of the whole table.
    const auto p = server_.anyProcessWithPID(pid);
    if (!p || p->executablePath.isEmpty()) return std::nullopt;
    return p->executablePath;
}

std::optional<QString> SimulatedProcessTable::name(std::int32_t pid) const {
    const auto p = server_.anyProcessWithPID(pid);
    if (!p) return std::nullopt;
    const QString file = p->executablePath.section(u'/', -1);
    return (file.isEmpty() ? p->name : file).left(32);
}

ProcessTable::ResponsiblePIDFunction SimulatedProcessTable::responsiblePIDFunction() const {
    if (!server_.hasResponsibleProcessLookup()) return {};
    return [&server = server_](std::int32_t pid) -> std::int32_t {
        const auto all = server.allProcesses();
        for (const auto& p : all) {
            if (p.pid != pid) continue;
            if (p.ownerPid > 0) return p.ownerPid;
            if (!p.ownerBundleID.isEmpty()) return appPID(all, p.ownerBundleID);
            return pid;
        }
        return -1;
    };
}

} // namespace mufflin::platform
