#pragma once
// StatusNotifierItem: the program's tray icon as an item on the session bus, in the form the
// desktops' trays read (the org.kde.StatusNotifierItem interface): it owns the bus name
// "org.kde.StatusNotifierItem-<pid>-<n>", serves its object at /StatusNotifierItem and
// registers it with the StatusNotifierWatcher, again whenever the watcher comes back.
//
// The icon is sent as pixmaps (ARGB32 in network byte order, one per size) and, when the
// program's icon theme folder holds it, as the name of the themed icon that shows the same
// picture (IconName, with the folder as IconThemePath): hosts that colour symbolic icons
// draw that in their panel's own colour. On X11 the colour of the host's panel is read
// (X11Backdrop), so that the pixmaps' ink suits it. The title and the tooltip's title carry
// the program's name. The icon's own menu, once it has entries, is served beside the item
// (StatusNotifierMenu) and named in its Menu property.
//
// Trays differ in ways the item must follow, and tell nothing of them over the bus: which
// way Scroll's delta counts, whether a named icon is drawn in the panel's colour, whether
// the bar is dark whatever the desktop's look and whether a click's point is on the screen
// or inside the tray's own icon (waybar's). The item knows them by the tray's program
// (traitsOf, the one table of them): the process behind each call for what the call means
// (a host need not own the watcher: on Plasma that is kded), the watcher's owner for how the
// icon is drawn. The host's calls become the item's signals: Activate(x, y)
// a click at that point (without one where the point says nothing of where the icon is),
// ContextMenu(x, y) the same, SecondaryActivate a middle click, Scroll(delta, orientation) a
// wheel, in Qt's units. A token a host hands over with ProvideXdgActivationToken just
// before a click goes with that click, and is dropped by any other call. Main thread.

#include "platform/tray/TrayIcon.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace mufflin::platform {

class StatusNotifierMenu;
class X11Backdrop;

// One picture of the icon as the bus carries it: width, height, ARGB32 bytes, big-endian.
struct StatusNotifierImage {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    static StatusNotifierImage from(const QImage& image);
    QImage toImage() const;
    friend bool operator==(const StatusNotifierImage&, const StatusNotifierImage&) = default;
};
using StatusNotifierImages = QList<StatusNotifierImage>;

struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierImages images;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip);

// A call's context (its caller) is the item's, not its bus adaptor's.
class StatusNotifierItem final : public TrayIcon, protected QDBusContext {
    Q_OBJECT
    friend class StatusNotifierItemAdaptor;

public:
    static constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char watcherPath[] = "/StatusNotifierWatcher";
    static constexpr char watcherInterface[] = "org.kde.StatusNotifierWatcher";
    static constexpr char itemPath[] = "/StatusNotifierItem";
    static constexpr char itemInterface[] = "org.kde.StatusNotifierItem";

    // Registers the bus types; any code that reads the item's properties calls it first.
    static void registerTypes();
    // Whether a watcher owns its name on that bus.
    static bool watcherRuns(const QDBusConnection& bus);

    // What the item must know of a tray, by the program behind it (the name the kernel keeps
    // for the process, "lxqt-panel"). A tray not in the table is taken for the GTK-style
    // trays most desktops without Qt run.
    struct HostTraits {
        // Scroll's delta is Qt's wheel angle, positive for the wheel turned up (120 a notch);
        // else it counts as GTK and Clutter do, in steps negative for up (1 a notch).
        bool scrollsAsWheelAngle = false;
        // A named icon is drawn as its file has it, never in the colour of the panel.
        bool drawsNamedIconsAsTheyAre = false;
        // Its bar is dark whatever the desktop's look, unless a theme of its own says otherwise.
        bool keepsItsBarDark = false;
        // A click's point is inside the tray's own icon, not on the screen.
        bool passesPointsInItsIcon = false;
    };
    static HostTraits traitsOf(const QString& program);
    // Whether a click's point from the tray of that program can be where its icon is: not
    // when the program is known to pass points inside the icon and the point lies in an
    // icon-sized box at the origin (a point beyond it is on the screen after all).
    static bool isScreenPoint(const QString& program, QPoint point);
    // The largest box a tray's icon takes, in pixels.
    static constexpr int largestIconBox = 64;

    // Takes a bus name and serves the item at once; registers with the watcher when one
    // runs. `id` names the program to the host, `title` to the user; `iconThemeFolder` is
    // where the program's themed icons are installed (empty: nowhere).
    StatusNotifierItem(QDBusConnection bus, const QString& id, const QString& title,
                       const QString& iconThemeFolder = {}, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    Kind kind() const override { return Kind::statusNotifierItem; }
    bool isShown() const override { return registered_; }
    void setIcon(const Icon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<MenuEntry>& entries) override;
    Backdrop backdrop() const override;

    // The tray that took the item: its process and program, asked each time the item
    // registers. Reads the watcher's owner; tests stand in for it.
    struct Host {
        qint64 pid = 0;
        QString program;
    };
    std::function<Host()> findHost;
    // The process behind a caller on the bus (its unique name), asked once for each caller;
    // tests stand in for it.
    std::function<Host(const QString& caller)> findCaller;

    QString serviceName() const { return serviceName_; }

    // What the bus reads.
    QString id() const { return id_; }
    QString title() const { return title_; }
    const StatusNotifierImages& pixmaps() const { return pixmaps_; }
    // The themed icon's name while the icon theme folder holds it and the host colours it,
    // else empty.
    QString iconName() const { return iconName_; }
    QString iconThemePath() const { return iconName_.isEmpty() ? QString() : iconThemeFolder_; }
    StatusNotifierToolTip toolTip() const { return {QString(), {}, toolTip_, QString()}; }
    // The menu's object path, or the protocol's path for none while the menu has no entries.
    QDBusObjectPath menuPath() const;

    // The host's calls, in the bus's units; `caller` is the unique bus name that called,
    // empty when unknown (then the watcher's owner is taken for it).
    void hostActivate(int x, int y, const QString& caller = {});
    void hostProvideActivationToken(const QString& token, const QString& caller = {});
    void hostSecondaryActivate(int x, int y, const QString& caller = {});
    void hostScroll(int delta, const QString& orientation, const QString& caller = {});

signals:
    // For the bus adaptor.
    void newIcon();
    void newToolTip();

private:
    void registerWithWatcher();
    void setRegistered(bool registered);
    // Takes in the host that took the item, and gives it the icon in the form it draws well.
    void meetHost();
    void applyIcon();
    // The tray program behind a call: the caller's, traced once; the watcher's owner's where
    // the caller cannot be traced.
    QString programOf(const QString& caller);
    // The token the caller handed over for this call; any token is spent or dropped by it.
    QString takeToken(const QString& caller);

    QDBusConnection bus_;
    QString id_;
    QString title_;
    QString serviceName_;
    QString toolTip_;
    QString iconThemeFolder_;
    QString iconName_;
    StatusNotifierImages pixmaps_;
    Icon icon_;
    Host host_;
    // The programs of the callers, by unique name; empty where one could not be traced.
    QHash<QString, QString> callers_;
    // The callers whose wheel's convention the log has told.
    QSet<QString> toldWheels_;
    StatusNotifierMenu* menu_ = nullptr;
    // The last token handed over, and by whom: for that caller's next click alone.
    QString activationToken_;
    QString activationTokenCaller_;
    std::unique_ptr<X11Backdrop> backdrop_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool registered_ = false;
};

} // namespace mufflin::platform

Q_DECLARE_METATYPE(mufflin::platform::StatusNotifierImage)
Q_DECLARE_METATYPE(mufflin::platform::StatusNotifierToolTip)
