/*
 * Derives what is shown and stored about an output from its plain fields. The transport code
 * selects the name and the icon, with the device or data source name refining the icon. Equality
 * and hashing tell live devices apart by their current ids, whereas key() leaves the device id out
 * and builds on the UID, so that it can be matched later.
 */
#include "audio/OutputDevice.hpp"

#include "platform/hal/AudioTypes.hpp"

#include <QStringList>

#include <algorithm>

namespace mufflin {

namespace {
using platform::hal::fourCC;
// The parameter takes exactly four characters and the terminating null, so a shorter code must be
// padded, as in "usb "; otherwise it does not compile. Being constexpr lets the result serve as a
// case label.
constexpr auto code = [](const char (&c)[5]) { return fourCC(c); };

// Accepts ASCII digits and letters only, in either case.
bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

bool OutputDevice::operator==(const OutputDevice& other) const {
    // Sources agree when both are absent or both have the same id. The first test settles
    // presence, so other.dataSource is read only when it exists.
    const bool sameSource = dataSource.has_value() == other.dataSource.has_value() &&
                            (!dataSource || dataSource->id == other.dataSource->id);
    return id == other.id && uid == other.uid && name == other.name && transport == other.transport &&
           sameSource;
}

QString OutputDevice::transportName() const {
    switch (transport) {
    case code("airp"):
        return QStringLiteral("AirPlay");
    case code("blue"):
    case code("blea"):
        return QStringLiteral("Bluetooth");
    case code("bltn"):
        return QStringLiteral("Built-in");
    case code("dprt"):
        return QStringLiteral("DisplayPort");
    case code("grup"):
        return QStringLiteral("Aggregate");
    case code("hdmi"):
        return QStringLiteral("HDMI");
    case code("thun"):
        return QStringLiteral("Thunderbolt");
    case code("usb "):
        return QStringLiteral("USB");
    case code("virt"):
        return QStringLiteral("Virtual");
    default:
        return QStringLiteral("Other");
    }
}

QString OutputDevice::symbolName() const {
    switch (transport) {
    case code("airp"):
        return QStringLiteral("airplayaudio");
    case code("blue"):
    case code("blea"):
        return name.contains(QLatin1String("airpods"), Qt::CaseInsensitive) ? QStringLiteral("airpods")
                                                                            : QStringLiteral("headphones");
    case code("bltn"): {
        // A built-in device can keep its own name while its data source tells what is in use, so
        // the source's name decides when there is one.
        const QString& text = dataSource ? dataSource->name : name;
        return text.contains(QLatin1String("headphone"), Qt::CaseInsensitive)
                   ? QStringLiteral("headphones")
                   : QStringLiteral("laptopcomputer");
    }
    case code("dprt"):
    case code("hdmi"):
        return QStringLiteral("display");
    default:
        return QStringLiteral("hifispeaker");
    }
}

QString OutputDevice::key() const {
    // The UID part is stabilised with a data source too, so a remembered output with a
    // data source is found again after its UID's masked digits change.
    if (dataSource) return stableDeviceKey(uid) + u'#' + QString::number(dataSource->id);
    return stableDeviceKey(uid);
}

// Masks "1A2B3C4D-0000-0000-0011-223344556677" to "1A2B****-0000-0000-0011-223344556677"; a UID of
// any other shape is returned unchanged. A masked key passed in again also comes back as it is,
// since '*' is not a hex digit. Changing the mask would orphan settings stored under the old keys.
QString stableDeviceKey(const QString& uid) {
    // Empty pieces are kept so that doubled dashes count towards the five and are not silently
    // dropped.
    const QStringList pieces = uid.split(u'-', Qt::KeepEmptyParts);
    if (pieces.size() != 5) return uid;
    const QString& first = pieces[0];
    if (first.size() != 8 || !std::all_of(first.begin(), first.end(), isHex)) return uid;
    if (pieces[1] != QLatin1String("0000") || pieces[2] != QLatin1String("0000")) return uid;
    return first.left(4) + QLatin1String("****-") + pieces.mid(1).join(u'-');
}

// Uses only fields that operator== compares, so equal devices hash alike. Whether a source exists
// is hashed separately, which tells a source with id 0 from none.
size_t qHash(const OutputDevice& device, size_t seed) noexcept {
    return qHashMulti(seed, device.id, device.dataSource.has_value(),
                      device.dataSource ? device.dataSource->id : 0u);
}

} // namespace mufflin
