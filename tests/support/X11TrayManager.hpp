#pragma once
// X11TrayManager: an X11 system tray of the tests' own, on the test's display, as the
// freedesktop System Tray protocol has a tray do it: a panel window in the bottom-right
// corner (dark unless told otherwise) owns the selection _NET_SYSTEM_TRAY_S0, announces
// itself to the root window with the MANAGER message, and embeds each icon that asks to dock
// (SYSTEM_TRAY_REQUEST_DOCK) into itself, side by side. It records the docked windows and
// when they asked, and forgets an icon whose window ends. Like a desktop's tray it can take
// another colour while running (repainting its icons' backgrounds) and publish the colour
// it asks its icons to be drawn in (_NET_SYSTEM_TRAY_COLORS). Its events are read on the
// event loop (DesktopSession::waitUntil runs it). Main thread.

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace mufflin::test {

class X11TrayManager : public QObject {
    Q_OBJECT
public:
    static constexpr int iconSide = 22;

    // Connects to the display; the tray appears only with start().
    explicit X11TrayManager(const QString& display, QColor panel = QColor(24, 24, 26));
    ~X11TrayManager() override;

    // Takes the selection and sends MANAGER; false when the display cannot be reached or
    // another tray owns the selection.
    bool start();
    // The panel's frame on the screen.
    QRect panelFrame() const;
    // Paints the panel in another colour, and has its icons draw their backgrounds again.
    void setPanelColour(QColor colour);
    // Publishes the colour for icons (with the protocol's error, warning and success colours).
    void publishIconColour(QColor foreground);

    struct Dock {
        quint32 window = 0;
        qint64 msSinceStart = 0; // after start(), when the icon asked
        QRect frame;             // on the screen
    };
    const QList<Dock>& docked() const { return docked_; }

private:
    struct Connection;
    void readEvents();
    void dock(quint32 icon);

    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    QColor panel_;
    QElapsedTimer sinceStart_;
    QList<Dock> docked_;
};

} // namespace mufflin::test
