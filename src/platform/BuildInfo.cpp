/*
 * Fills a BuildInfo from three macros, which must expand to string literals.
 */
#include "platform/BuildInfo.hpp"

namespace mufflin::platform {

BuildInfo BuildInfo::main() {
    return {QStringLiteral(MUFFLIN_SHORT_VERSION), QStringLiteral(MUFFLIN_BUILD_NUMBER),
            QStringLiteral(MUFFLIN_UPDATE_PUBLIC_KEY)};
}

} // namespace mufflin::platform
