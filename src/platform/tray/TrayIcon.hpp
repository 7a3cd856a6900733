#pragma once
// TrayIcon: the program's icon in the desktop's tray, standing in for the menu-bar status
// item. One interface, three kinds:
//   - StatusNotifierItem: our own item over the session bus, registered with the
//     StatusNotifierWatcher (the tray of most desktops today);
//   - XEmbedTrayIcon: Qt's system tray icon, for an X11 tray without a watcher; it knows
//     the icon's real frame on screen;
//   - NoTrayIcon: no tray at all; nothing shows, and the panel opens from its shortcut or
//     a second launch.
// forSession() gives the session's icon (SessionTrayIcon), which moves between them as
// trays come and go and logs where the icon went. The owner sets the icon and the tooltip,
// which is also the name a screen reader gives the icon, and the icon's own menu for the
// trays that show one, and listens to the three inputs. Where the tray lets it see what the
// icon sits on, backdrop() says so, for the icon's ink. Main thread.

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;

namespace mufflin::platform {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum class Kind { statusNotifierItem, xembed, none };

    ~TrayIcon() override;

    // The icon as a tray is given it: one picture at several pixel sizes (the host draws the
    // size it needs) and, where one shows the same picture, the name of a themed icon
    // installed with the program, which a host that colours icons itself draws instead.
    struct Icon {
        QList<QImage> images;
        QString themedName;
        friend bool operator==(const Icon&, const Icon&) = default;
    };

    // What the icon sits on, as far as the tray lets it be seen: the colour the tray asks its
    // icons to be drawn in, where it publishes one, and the colour behind the icon, where its
    // pixels can be read. Neither where the tray tells nothing; then, where the tray is one
    // known to keep its bar dark (or light) whatever the desktop's look, which (its own theme
    // may still paint it otherwise).
    struct Backdrop {
        std::optional<QColor> foreground = std::nullopt;
        std::optional<QColor> background = std::nullopt;
        std::optional<bool> dark = std::nullopt;
        friend bool operator==(const Backdrop&, const Backdrop&) = default;
    };

    // One entry of the icon's own menu: a plain text and what choosing it does; an entry
    // without a text is a separator.
    struct MenuEntry {
        QString text;
        std::function<void()> action;
    };

    // The item on the session bus while a watcher runs there, else Qt's icon while an X11
    // tray runs, else none; following the trays of the session. `iconThemeFolder` is where
    // the program's themed icons are installed (an icon theme folder, such as
    // /usr/share/icons), empty when they are not.
    static std::unique_ptr<TrayIcon> forSession(const QString& id, const QString& title,
                                                const QString& iconThemeFolder);

    virtual Kind kind() const = 0;
    // Whether a host shows the icon now.
    virtual bool isShown() const = 0;
    virtual void setIcon(const Icon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu a tray shows where it shows the item's own (on a right click, or on GNOME's
    // on any single click); a click that activates the icon still comes as activated().
    virtual void setMenu(const QList<MenuEntry>&) {}
    // The icon's frame on screen in logical pixels, where the host tells it.
    virtual std::optional<QRect> geometry() const { return std::nullopt; }
    virtual Backdrop backdrop() const { return {}; }

signals:
    // A click (or a request for the context menu, which does the same here), with the
    // position in device pixels when the host gives one that is a place on the screen, and the
    // activation token the host handed over for the click (empty when it gave none), with
    // which a window the click opens may take the keyboard.
    void activated(std::optional<QPoint> nativePosition, const QString& activationToken);
    void middleClicked();
    // A wheel over the icon: in eighths of a degree, as Qt's angle delta, positive away from
    // the user (up) or to the right.
    void scrolled(int delta, Qt::Orientation orientation);
    void shownChanged();
    void backdropChanged();

protected:
    explicit TrayIcon(QObject* parent = nullptr) : QObject(parent) {}
};

class NoTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    Kind kind() const override { return Kind::none; }
    bool isShown() const override { return false; }
    void setIcon(const Icon&) override {}
    void setToolTip(const QString&) override {}
};

} // namespace mufflin::platform
