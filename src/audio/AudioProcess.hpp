#pragma once
// AudioProcess: one process the audio server knows, with the app it belongs to, as
// AudioProcessMonitor publishes it and the volume model turns it into apps. A plain value;
// any thread. A Q_GADGET: its properties are what the views read of it.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace mufflin {

struct AudioProcess {
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id CONSTANT)
    Q_PROPERTY(qint32 pid MEMBER pid CONSTANT)
    Q_PROPERTY(qint32 appPID MEMBER appPID CONSTANT)
    // Empty without one.
    Q_PROPERTY(QString bundleID READ bundleIDText CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool isPlaying MEMBER isPlaying CONSTANT)
    Q_PROPERTY(bool isUsingInput MEMBER isUsingInput CONSTANT)
    Q_PROPERTY(bool isRegularApp MEMBER isRegularApp CONSTANT)

public:
    std::uint32_t id = 0; // the audio server's process object id
    std::int32_t pid = 0;
    std::int32_t appPID = 0;         // the app it belongs to; its own pid when nothing better
    std::optional<QString> bundleID; // the bundle identifier it is grouped under
    QString name;                    // display name
    bool isPlaying = false;          // runs audio output
    bool isUsingInput = false;       // runs audio input
    bool isRegularApp = false;       // the owning app has a Dock presence

    friend bool operator==(const AudioProcess&, const AudioProcess&) = default;

    QString bundleIDText() const { return bundleID.value_or(QString()); }
};

size_t qHash(const AudioProcess& process, size_t seed = 0) noexcept;

// Whether a name is the fallback "PID " followed by one or more ASCII digits, which is
// never remembered as an app's name.
bool isPlaceholderName(const QString& name);

} // namespace mufflin
