#pragma once
// XEmbedTrayIcon: Qt's system tray icon, used where an X11 tray runs but no
// StatusNotifierWatcher does. Made only when no watcher runs, so Qt embeds it in the tray
// (XEmbed) rather than putting an item of its own on the bus. It knows its frame on screen
// and receives wheel events, which Qt hands to the icon object as events. It draws the
// pictures it is given: an X11 tray has no themed icons.
//
// What the icon sits on is read from the tray (X11Backdrop on the window Qt docks). Qt
// paints the tray's background under the icon as it found it when the icon docked; when the
// tray's pixels around the icon no longer match that, the icon docks again, so that Qt
// takes the tray's new background. Main thread; needs the application object of Qt Widgets.

#include "platform/tray/TrayIcon.hpp"

#include <QPointer>

class QSystemTrayIcon;
class QWidget;

namespace mufflin::platform {

class X11Backdrop;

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
    Backdrop backdrop() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows the window Qt docked the icon as, which it makes anew for each tray.
    void followWindow();
    void followWindowSoon();
    void backdropRead();

    QSystemTrayIcon* icon_;
    std::unique_ptr<X11Backdrop> backdrop_;
    QPointer<QWidget> window_;
    // The tray's background the icon last docked again for.
    std::optional<QColor> redockedFor_;
};

} // namespace mufflin::platform
