#pragma once
// XEmbedTrayIcon: Qt's system tray icon, used where an X11 tray runs but no
// StatusNotifierWatcher does. Made only when no watcher runs, so Qt embeds it in the tray
// (XEmbed) rather than putting an item of its own on the bus. It knows its frame on screen
// and receives wheel events, which Qt hands to the icon object as events. It draws the
// pictures it is given: an X11 tray has no themed icons. Main thread; needs the application
// object of Qt Widgets.

#include "platform/tray/TrayIcon.hpp"

class QSystemTrayIcon;

namespace mufflin::platform {

class XEmbedTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    // Whether an X11 tray can take the icon now.
    static bool isAvailable();

    explicit XEmbedTrayIcon(QObject* parent = nullptr);
    ~XEmbedTrayIcon() override;

    Kind kind() const override { return Kind::xembed; }
    bool isShown() const override;
    void setIcon(const Icon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QRect> geometry() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSystemTrayIcon* icon_;
};

} // namespace mufflin::platform
