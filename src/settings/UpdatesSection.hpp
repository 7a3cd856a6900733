#pragma once
// UpdatesSection: the state of the Updates group of the Advanced page. The two switches
// start from the updater's own settings each time the group is made (reload()) and are
// not read again while it stays; flipping one sets the updater's setting (only a real
// change does). The first row's caption says whether updates install by themselves. A
// build that cannot update itself (no update key) shows the group disabled. Made once by
// the settings window; main thread.

#include "platform/update/UpdateController.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class UpdatesSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")

    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                   checksAutomaticallyChanged)
    Q_PROPERTY(bool installsAutomatically READ installsAutomatically WRITE setInstallsAutomatically NOTIFY
                   installsAutomaticallyChanged)
    Q_PROPERTY(QString checkCaption READ checkCaption NOTIFY installsAutomaticallyChanged)

public:
    UpdatesSection(platform::UpdateController& updater, bool isAvailable, QObject* parent = nullptr);

    bool isAvailable() const { return available_; }
    bool checksAutomatically() const { return checks_; }
    void setChecksAutomatically(bool checks);
    bool installsAutomatically() const { return installs_; }
    void setInstallsAutomatically(bool installs);
    QString checkCaption() const;

    // Reads the updater's settings again (the group appeared).
    Q_INVOKABLE void reload();
    Q_INVOKABLE void checkForUpdatesNow();

signals:
    void checksAutomaticallyChanged();
    void installsAutomaticallyChanged();

private:
    platform::UpdateController& updater_;
    bool available_;
    bool checks_;
    bool installs_;
};

} // namespace mufflin
