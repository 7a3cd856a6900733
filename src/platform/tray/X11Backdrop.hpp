#pragma once
// X11Backdrop: what the program's tray icon sits on, read from the X server on a connection
// of its own, so that the icon can be drawn in an ink that stands out from it.
//   - In an X11 tray (followIcon): the colours the tray publishes for its icons
//     (_NET_SYSTEM_TRAY_COLORS on the tray's manager window, System Tray protocol 0.3), and
//     the colour of the tray's own pixels around the icon's window, read from the top-level
//     window the tray shows it in (where the tray leaves no room around the icon, the edge
//     of the icon's window, which the icon leaves clear);
//   - for a StatusNotifierItem host (followPanelsOf): the colour of the host's panel (the
//     largest dock window of its process), since the protocol does not say where the icon is.
// It reads again whenever those windows are repainted (the X DAMAGE extension), the icon's
// window moves or goes to another tray, another tray takes over, or the tray's colours
// change, and emits changed() when what it reads changes. Pixels are read a moment after a
// repaint, once the painting is likely done; a burst of repaints (a clock ticking in the
// panel) costs one read. A translucent panel (a window of 32 bits) is read as the screen
// shows it. Main thread.

#include "platform/Log.hpp"
#include "platform/Scheduler.hpp"
#include "platform/Task.hpp"
#include "platform/tray/TrayIcon.hpp"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace mufflin::platform {

class X11Backdrop final : public QObject {
    Q_OBJECT
public:
    // How long after a repaint the pixels are read again.
    static constexpr Seconds settle = 0.25;
    // How far around the icon's window the tray's pixels are read, and how deep its edge.
    static constexpr int ring = 4;
    static constexpr int edge = 2;

    // None where the program does not run on X11 or the display cannot be reached.
    static std::unique_ptr<X11Backdrop> open();
    ~X11Backdrop() override;

    // What to follow, read at once; each replaces the other. 0 follows nothing.
    void followIcon(quint32 iconWindow);
    void followPanelsOf(qint64 pid);

    const TrayIcon::Backdrop& backdrop() const { return backdrop_; }
    // In an X11 tray: the colour at the edge of the icon's own window, which shows what the
    // icon was last drawn over; none elsewhere.
    std::optional<QColor> iconEdge() const { return iconEdge_; }

    // The colour most of the pixels in `area` have, counted in steps of 16 per channel and
    // averaged within the commonest step, so that a gradient or a neighbour's few pixels do
    // not move it far; none when the area holds no pixel or mostly translucent ones.
    static std::optional<QColor> dominantColour(const QImage& image, const QRegion& area);
    // The icons' colour in a _NET_SYSTEM_TRAY_COLORS value: twelve 16-bit channels, the
    // foreground's red, green and blue first (then error, warning, success); none for any
    // other length.
    static std::optional<QColor> trayForeground(const QList<quint32>& values);

signals:
    void changed();

private:
    struct Connection;
    explicit X11Backdrop(std::unique_ptr<Connection> connection);
    void readEvents();
    // Reads now, and follows the windows it read.
    void read();
    void readSoon();
    static Task readAfterSettling(QPointer<X11Backdrop> self);
    // The tray's icon colour and the pixels around the icon; the host's panel.
    void readTray(TrayIcon::Backdrop& next, std::optional<QColor>& nextEdge, QList<quint32>& surfaces);
    void readPanels(TrayIcon::Backdrop& next, QList<quint32>& surfaces);
    // Repaints, moves and ends of these windows make a read, as do a new tray, a move of the
    // icon and a change of the tray's colours. True when it began watching the repaints of a
    // window it did not watch before.
    bool watch(const QList<quint32>& surfaces);

    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    quint32 icon_ = 0;
    qint64 pid_ = 0;
    quint32 manager_ = 0;
    QMap<quint32, uint32_t> masks_;  // window -> the events selected on it
    QMap<quint32, quint32> damages_; // watched window -> its damage object
    TrayIcon::Backdrop backdrop_;
    std::optional<QColor> iconEdge_;
    Task settling_;
    Logger log_{QStringLiteral("StatusItem")};
};

} // namespace mufflin::platform
