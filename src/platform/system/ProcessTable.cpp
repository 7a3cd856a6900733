#include "platform/system/ProcessTable.hpp"

#include "platform/hal/SimulatedAudioServer.hpp"

namespace mufflin::platform {

namespace {

using Process = hal::SimulatedAudioServer::Process;

const hal::SimulatedAudioServer* world() {
    if (!hal::isServerInstalled()) return nullptr;
    return dynamic_cast<const hal::SimulatedAudioServer*>(&hal::server());
}

std::vector<Process> processes() {
    const auto* server = world();
    return server ? server->allProcesses() : std::vector<Process>{};
}

// Asked once per process at every refresh: no copy of the whole table.
std::optional<Process> processWithPID(std::int32_t pid) {
    const auto* server = world();
    return server ? server->anyProcessWithPID(pid) : std::nullopt;
}

// An app is a process with an activation policy; a helper owned by bundle identifier
// belongs to the first such app.
std::int32_t appPID(const std::vector<Process>& all, const QString& bundleID) {
    for (const auto& p : all)
        if (p.bundleID == bundleID && p.activation != Process::Activation::none) return p.pid;
    return -1;
}

} // namespace

std::vector<std::int32_t> ProcessTable::allPIDs() {
    std::vector<std::int32_t> pids;
    for (const auto& p : processes())
        pids.push_back(p.pid);
    return pids;
}

std::optional<QString> ProcessTable::executablePath(std::int32_t pid) {
    const auto p = processWithPID(pid);
    if (!p || p->executablePath.isEmpty()) return std::nullopt;
    return p->executablePath;
}

std::optional<QString> ProcessTable::name(std::int32_t pid) {
    const auto p = processWithPID(pid);
    if (!p) return std::nullopt;
    const QString file = p->executablePath.section(u'/', -1);
    return (file.isEmpty() ? p->name : file).left(32);
}

std::int32_t ProcessTable::ownPID() {
    const auto* server = world();
    return server ? server->selfPID() : 0;
}

ProcessTable::ResponsiblePIDFunction ProcessTable::responsiblePIDFunction() {
    const auto* server = world();
    if (!server || !server->hasResponsibleProcessLookup()) return {};
    return [](std::int32_t pid) -> std::int32_t {
        const auto all = processes();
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
