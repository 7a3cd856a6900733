#pragma once
// OutputDevice: one audio output as the rest of the program passes it around (the tap's
// target, the probe's device, remembered outputs, the panel's output cards), and the
// device key that names an output across launches in every stored setting.
// A plain value; any thread. A Q_GADGET: its properties are what the views read of it.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace mufflin {

struct OutputDevice {
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id CONSTANT)
    Q_PROPERTY(QString uid MEMBER uid CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString transportName READ transportName CONSTANT)
    Q_PROPERTY(QString symbolName READ symbolName CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    struct DataSource {
        std::uint32_t id = 0;
        QString name;
    };

    std::uint32_t id = 0; // the audio server's device object id
    QString uid;          // persistent UID
    QString name;
    std::uint32_t transport = 0; // four-char transport code; 0 when unreadable
    std::optional<DataSource> dataSource;

    // The data source's name is not compared.
    bool operator==(const OutputDevice& other) const;

    // The data source's name when there is one, else the device's.
    QString displayName() const { return dataSource ? dataSource->name : name; }
    // "Bluetooth", "HDMI", ... "Other".
    QString transportName() const;
    // The symbol of the device's icon ("headphones", "airpods", "display", ...).
    QString symbolName() const;
    // The stable key of this output in stored settings.
    QString key() const;
};

// A UID whose first piece is eight hex digits followed by "0000-0000-..." changes its last
// four hex digits between connections of the same device; the key masks them.
QString stableDeviceKey(const QString& uid);

size_t qHash(const OutputDevice& device, size_t seed = 0) noexcept;

} // namespace mufflin
