#pragma once
// SimulatedProcessTable: the process table of a simulated machine, answered from its audio
// server's scene: every process the server has an object for and the others the scene
// lists, with the scene's "self" process as the program's own. No Flatpak apps and no
// parents; the responsibility look-up exists only when the scene offers it. Owned and
// installed by SimulatedWorld; reads the server under its lock, so any thread.

#include "platform/system/ProcessTable.hpp"
#include "simulated/SimulatedAudioServer.hpp"

namespace mufflin::platform {

class SimulatedProcessTable final : public ProcessTable {
public:
    explicit SimulatedProcessTable(const hal::SimulatedAudioServer& server) : server_(server) {}

    std::vector<std::int32_t> allPIDs() const override;
    std::optional<QString> executablePath(std::int32_t pid) const override;
    std::optional<QString> name(std::int32_t pid) const override;
    std::int32_t ownPID() const override { return server_.selfPID(); }
    ResponsiblePIDFunction responsiblePIDFunction() const override;
    std::int32_t parentPID(std::int32_t) const override { return 0; }
    QString flatpakID(std::int32_t) const override { return {}; }

private:
    const hal::SimulatedAudioServer& server_;
};

} // namespace mufflin::platform
