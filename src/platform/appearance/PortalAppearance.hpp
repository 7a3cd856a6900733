#pragma once
// PortalAppearance: the desktop's light or dark preference as the desktop portal publishes
// it: the setting "color-scheme" of the namespace "org.freedesktop.appearance" on the
// portal's Settings interface (0 no preference, 1 prefer dark, 2 prefer light), and its
// SettingChanged signal. With no preference, or while no portal answers, the platform
// palette decides, as it does for PaletteAppearance. A portal that starts after the program
// (at login it often does) is read as soon as its name appears on the bus.
//
// Start-up makes one whenever there is a session bus (follow) and otherwise falls back to
// PaletteAppearance. Main thread only; the bus delivers on the main loop.

#include "platform/appearance/SystemAppearance.hpp"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusVariant>

#include <memory>
#include <optional>

namespace mufflin::platform {

// The portal's Settings interface, as far as the look follows it: QtDBus relays the D-Bus
// signal SettingChanged to the Qt signal of the same name, so it is connected like any other.
class PortalSettingsInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr char name[] = "org.freedesktop.portal.Settings";

    PortalSettingsInterface(const QString& service, const QString& path, const QDBusConnection& bus,
                            QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, name, bus, parent) {}

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr char service[] = "org.freedesktop.portal.Desktop";
    static constexpr char path[] = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = PortalSettingsInterface::name;
    static constexpr char settingNamespace[] = "org.freedesktop.appearance";
    static constexpr char settingKey[] = "color-scheme";

    // The portal's look on that bus: read now, and again whenever a portal appears; none
    // when the bus is not connected.
    static std::unique_ptr<PortalAppearance> follow(const QDBusConnection& bus);
    // Whether a portal answered the colour-scheme read (with a preference or none).
    bool hasPortal() const { return answered_; }

    // Dark for 1, light for 2, the palette's lightness for 0 or anything else.
    static bool isDarkScheme(std::optional<uint> scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PortalAppearance(const QDBusConnection& bus);
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    void read();
    void apply(std::optional<uint> scheme);

    QDBusConnection bus_;
    PortalSettingsInterface settings_;
    std::optional<uint> scheme_;
    bool answered_ = false;
};

// The system's look for this session: the portal's (PortalAppearance) when there is a session
// bus, else the palette's. Start-up installs the result before the application's look is
// first used.
std::unique_ptr<SystemAppearance> sessionAppearance(const QDBusConnection& bus);

} // namespace mufflin::platform
