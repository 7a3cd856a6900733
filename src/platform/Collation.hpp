#pragma once
// Collation: the system's localized, case-insensitive comparison of display texts, the
// order of every list of names shown to the user. Follows the system locale; any thread.

#include <QString>

namespace mufflin::platform {

// Negative, zero or positive as a sorts before, with or after b. Texts that differ only
// in letter case compare equal, so a stable sort keeps their order.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);

} // namespace mufflin::platform
