#include "platform/appearance/PortalAppearance.hpp"

#include "platform/Log.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEvent>

namespace mufflin::platform {
namespace {

const Logger portalAppearanceLog(QStringLiteral("Appearance"));

// The value arrives as a variant, and from older portals' Read as a variant in a variant.
std::optional<uint> schemeFrom(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

std::optional<std::optional<uint>> readScheme(const QDBusConnection& bus) {
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(PortalAppearance::service, PortalAppearance::path,
                                           PortalAppearance::interface, QLatin1String(method));
        call << QString::fromLatin1(PortalAppearance::settingNamespace)
             << QString::fromLatin1(PortalAppearance::settingKey);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return schemeFrom(reply.arguments().constFirst());
        // A portal without the setting still answers: there is simply no preference.
        if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound"))
            return std::optional<uint>();
        // Only a portal older than ReadOne is asked again: one that did not answer in time
        // (still starting, as at login) would hold the start a second time.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) break;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<PortalAppearance> PortalAppearance::follow(const QDBusConnection& bus) {
    if (!bus.isConnected()) return nullptr;
    std::unique_ptr<PortalAppearance> appearance(new PortalAppearance(bus));
    // The signal's variant must be a known type before any reply has brought one in, or the
    // bus refuses the relay.
    qRegisterMetaType<QDBusVariant>();
    connect(&appearance->settings_, &PortalSettingsInterface::SettingChanged, appearance.get(),
            &PortalAppearance::settingChanged);
    // A portal that starts later (or again) is read when it takes its name.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(service), appearance->bus_,
                                            QDBusServiceWatcher::WatchForRegistration, appearance.get());
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, appearance.get(), &PortalAppearance::read);
    appearance->read();
    if (!appearance->hasPortal())
        portalAppearanceLog.info(QStringLiteral(
            "No desktop portal answers yet: the palette tells light from dark until one does"));
    return appearance;
}

std::unique_ptr<SystemAppearance> sessionAppearance(const QDBusConnection& bus) {
    if (auto portal = PortalAppearance::follow(bus)) return portal;
    portalAppearanceLog.info(QStringLiteral("No session bus: the palette tells light from dark"));
    return std::make_unique<PaletteAppearance>();
}

PortalAppearance::PortalAppearance(const QDBusConnection& bus)
    : bus_(bus), settings_(QLatin1String(service), QLatin1String(path), bus) {
    // The palette counts while the portal states no preference.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

void PortalAppearance::read() {
    const auto scheme = readScheme(bus_);
    if (!scheme) {
        apply(std::nullopt);
        return;
    }
    if (!answered_) portalAppearanceLog.info(QStringLiteral("The desktop portal tells light from dark"));
    answered_ = true;
    apply(*scheme);
}

void PortalAppearance::apply(std::optional<uint> scheme) {
    scheme_ = scheme;
    setDark(isDarkScheme(scheme_));
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        apply(scheme_);
    return false;
}

bool PortalAppearance::isDarkScheme(std::optional<uint> scheme) {
    if (scheme == 1u) return true;
    if (scheme == 2u) return false;
    return PaletteAppearance::isDarkPalette();
}

void PortalAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String(settingNamespace) || key != QLatin1String(settingKey)) return;
    answered_ = true;
    apply(schemeFrom(QVariant::fromValue(value)));
}

} // namespace mufflin::platform
