/*
 * Keeps its own copy of the updater's two switches, so that a signal goes out only when a value
 * differs from the copy. A setter writes the copy, then the updater, then signals; reload() goes
 * the other way and writes nothing to the updater.
 */
#include "settings/UpdatesSection.hpp"

namespace mufflin {

UpdatesSection::UpdatesSection(platform::UpdateController& updater, bool isAvailable, QObject* parent)
    : QObject(parent), updater_(updater), available_(isAvailable),
      checks_(updater.automaticallyChecksForUpdates()), installs_(updater.automaticallyDownloadsUpdates()) {}

void UpdatesSection::setChecksAutomatically(bool checks) {
    if (checks_ == checks) return;
    checks_ = checks;
    updater_.setAutomaticallyChecksForUpdates(checks);
    emit checksAutomaticallyChanged();
}

void UpdatesSection::setInstallsAutomatically(bool installs) {
    if (installs_ == installs) return;
    installs_ = installs;
    updater_.setAutomaticallyDownloadsUpdates(installs);
    emit installsAutomaticallyChanged();
}

QString UpdatesSection::checkCaption() const {
    // Looks at installs_ alone, so the change signal of that switch is enough to refresh the
    // caption; a text that also depended on checks_ would need a second signal.
    return installs_ ? QStringLiteral("Mufflin looks once a day")
                     : QStringLiteral("Mufflin looks once a day and asks before installing");
}

void UpdatesSection::reload() {
    const bool checks = updater_.automaticallyChecksForUpdates();
    const bool installs = updater_.automaticallyDownloadsUpdates();
    if (checks != checks_) {
        checks_ = checks;
        emit checksAutomaticallyChanged();
    }
    if (installs != installs_) {
        installs_ = installs;
        emit installsAutomaticallyChanged();
    }
}

void UpdatesSection::checkForUpdatesNow() {
    updater_.checkForUpdates();
}

} // namespace mufflin
