/*
 * Hashes a process record over the same fields its equality compares, and recognises the fallback
 * names built from a pid.
 */
#include "audio/AudioProcess.hpp"

#include <algorithm>

namespace mufflin {

size_t qHash(const AudioProcess& p, size_t seed) noexcept {
    // Hashing has_value as well keeps a missing bundle id apart from an empty one.
    return qHashMulti(seed, p.id, p.pid, p.appPID, p.bundleID.has_value(), p.bundleID.value_or(QString()),
                      p.name, p.isPlaying, p.isUsingInput, p.isRegularApp);
}

bool isPlaceholderName(const QString& name) {
    static const QString prefix = QStringLiteral("PID ");
    if (!name.startsWith(prefix) || name.size() == prefix.size()) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace mufflin
