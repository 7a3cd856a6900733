#pragma once
// PortalAppearance: the desktop's light or dark preference as the desktop portal publishes
// it: the setting "color-scheme" of the namespace "org.freedesktop.appearance" on the
// portal's Settings interface (0 no preference, 1 prefer dark, 2 prefer light), and its
// SettingChanged signal. With no preference the platform palette decides, as it does for
// PaletteAppearance.
//
// Start-up makes one when the session bus has a portal that answers (connectTo) and
// otherwise falls back to PaletteAppearance. Main thread only; the bus delivers on the
// main loop.

#include "platform/appearance/SystemAppearance.hpp"

#include <QDBusConnection>
#include <QDBusVariant>

#include <memory>
#include <optional>

namespace mufflin::platform {

class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr char service[] = "org.freedesktop.portal.Desktop";
    static constexpr char path[] = "/org/freedesktop/portal/desktop";
    static constexpr char interface[] = "org.freedesktop.portal.Settings";
    static constexpr char settingNamespace[] = "org.freedesktop.appearance";
    static constexpr char settingKey[] = "color-scheme";

    // None when the bus is not connected or no portal answers the colour-scheme read.
    static std::unique_ptr<PortalAppearance> connectTo(const QDBusConnection& bus);

    // Dark for 1, light for 2, the palette's lightness for 0 or anything else.
    static bool isDarkScheme(std::optional<uint> scheme);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    explicit PortalAppearance(const QDBusConnection& bus);

    QDBusConnection bus_;
};

// The system's look for this session: the portal's when one answers on the bus, else the
// palette's. Start-up installs the result before the application's look is first used.
std::unique_ptr<SystemAppearance> sessionAppearance(const QDBusConnection& bus);

} // namespace mufflin::platform
