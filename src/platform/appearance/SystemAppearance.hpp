#pragma once
// SystemAppearance: whether the desktop is in its dark or its light look, for the "auto"
// theme. The application follows it only while the stored theme leaves the look to the
// system; the other themes set their own (AppLook).
//
// Three kinds: PortalAppearance (PortalAppearance.hpp) reads the desktop portal's colour
// scheme over the session bus and follows its change signal (the palette standing in while no
// portal answers); PaletteAppearance judges the platform palette's lightness where there is
// no session bus; SimulatedAppearance is set by tests and the demo. One shared instance, installed by
// start-up or the test fixture; main thread only. changed() fires only when isDark() turns.

#include "platform/Installed.hpp"

#include <QObject>

namespace mufflin::platform {

class SystemAppearance : public QObject, public Installed<SystemAppearance> {
    Q_OBJECT
public:
    ~SystemAppearance() override;

    bool isDark() const { return dark_; }

signals:
    void changed();

protected:
    explicit SystemAppearance(QObject* parent = nullptr);
    // Emits changed() when the look turns.
    void setDark(bool dark);

private:
    bool dark_ = false;
};

// The platform palette's window colour: darker than middle grey counts as dark.
class PaletteAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit PaletteAppearance(QObject* parent = nullptr);

    static bool isDarkPalette();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class SimulatedAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit SimulatedAppearance(bool dark = false, QObject* parent = nullptr);

    void setSystemDark(bool dark) { setDark(dark); }
};

using ScopedSystemAppearance = ScopedInstall<SystemAppearance>;

} // namespace mufflin::platform
