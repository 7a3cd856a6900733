#pragma once
// BuildInfo: what the program reads of its own bundle's information: the short version,
// the build number and the update key (empty for a build that does not update itself).
// Here they are fixed when the program is built (CMake's project version and the
// MUFFLIN_UPDATE_PUBLIC_KEY cache setting). A plain value; any thread.

#include <QString>

namespace mufflin::platform {

struct BuildInfo {
    QString shortVersion;
    QString buildNumber;
    QString updatePublicKey;

    bool hasUpdatePublicKey() const { return !updatePublicKey.isEmpty(); }

    // This build's.
    static BuildInfo main();
};

} // namespace mufflin::platform
