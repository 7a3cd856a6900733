/*
 * Keeps one TrayIcon behind current_ and swaps it as trays come and go. The changed signal of
 * either presence leads to follow(), which chooses the kind, drops the old icon, makes the new one
 * and gives it to adopt(); that passes its signals on and replays the stored icon, tooltip and
 * menu. The setters store a value before handing it on, so the next swap can replay it. The
 * constructor fills current_ through follow(), since the getters dereference it unchecked.
 */
#include "platform/tray/SessionTrayIcon.hpp"

namespace mufflin::platform {

SessionTrayIcon::SessionTrayIcon(std::unique_ptr<TrayPresence> watcher, std::unique_ptr<TrayPresence> x11Tray,
                                 Factory make, QObject* parent)
    : TrayIcon(parent), watcher_(std::move(watcher)), x11Tray_(std::move(x11Tray)), make_(std::move(make)) {
    for (TrayPresence* presence : {watcher_.get(), x11Tray_.get()})
        if (presence) connect(presence, &TrayPresence::changed, this, &SessionTrayIcon::follow);
    follow();
}

SessionTrayIcon::~SessionTrayIcon() {
    // current_ is destroyed after this body has run, and its signals must not reach an object that
    // is half torn down.
    if (current_) current_->disconnect(this);
}

void SessionTrayIcon::follow() {
    const bool watcherRuns = watcher_ && watcher_->isPresent();
    const bool x11TrayRuns = x11Tray_ && x11Tray_->isPresent();
    Kind kind = watcherRuns ? Kind::statusNotifierItem : x11TrayRuns ? Kind::xembed : Kind::none;
    // With no tray left, an existing item turns the kind back from none to statusNotifierItem, and
    // the return below keeps it. If an X11 tray runs instead, the kind is xembed and the item is
    // replaced.
    const bool waitingItem = kind == Kind::none && current_ && current_->kind() == Kind::statusNotifierItem;
    if (waitingItem) kind = Kind::statusNotifierItem;
    if (current_ && current_->kind() == kind) {
        if (waitingItem)
            log_.notice(QStringLiteral("The tray went away: the icon shows again as soon as a tray appears"));
        return;
    }

    switch (kind) {
    case Kind::statusNotifierItem:
        log_.notice(QStringLiteral("Showing the icon in the tray of %1, through its StatusNotifierWatcher")
                        .arg(watcher_->owner()));
        break;
    case Kind::xembed: {
        const QString owner = x11Tray_->owner();
        log_.notice(owner.isEmpty() ? QStringLiteral("Showing the icon in the X11 tray")
                                    : QStringLiteral("Showing the icon in the X11 tray of %1").arg(owner));
        break;
    }
    case Kind::none:
        log_.notice(current_
                        ? QStringLiteral("The tray went away: the icon shows again as soon as a tray appears")
                        : QStringLiteral("No tray to show the icon in: it shows as soon as a tray appears; "
                                         "until then the panel opens from its shortcut or when Mufflin is "
                                         "started again"));
        break;
    }
    // Read before the old icon goes, for adopt() to compare with. The first call has no icon yet
    // and counts as not shown, on a default backdrop.
    const bool wasShown = current_ && current_->isShown();
    const Backdrop wasOn = current_ ? current_->backdrop() : Backdrop();
    // The old tray lets go of the icon before the new one takes it: never two at once.
    if (current_) current_->disconnect(this);
    current_.reset();
    // The factory may give null; a NoTrayIcon then takes the place, so current_ is never left
    // empty.
    std::unique_ptr<TrayIcon> icon = kind == Kind::none ? nullptr : make_(kind);
    adopt(icon ? std::move(icon) : std::make_unique<NoTrayIcon>(), wasShown, wasOn);
}

void SessionTrayIcon::adopt(std::unique_ptr<TrayIcon> icon, bool wasShown, const Backdrop& wasOn) {
    current_ = std::move(icon);
    connect(current_.get(), &TrayIcon::activated, this, &TrayIcon::activated);
    connect(current_.get(), &TrayIcon::middleClicked, this, &TrayIcon::middleClicked);
    connect(current_.get(), &TrayIcon::scrolled, this, &TrayIcon::scrolled);
    connect(current_.get(), &TrayIcon::shownChanged, this, &TrayIcon::shownChanged);
    connect(current_.get(), &TrayIcon::backdropChanged, this, &TrayIcon::backdropChanged);
    // Only values that were set are replayed; an empty tooltip that is not null counts as set.
    if (!toolTip_.isNull()) current_->setToolTip(toolTip_);
    if (!menu_.isEmpty()) current_->setMenu(menu_);
    if (icon_) current_->setIcon(*icon_);
    if (current_->isShown() != wasShown) emit shownChanged();
    if (current_->backdrop() != wasOn) emit backdropChanged();
}

void SessionTrayIcon::setIcon(const Icon& icon) {
    icon_ = icon;
    current_->setIcon(icon);
}

void SessionTrayIcon::setToolTip(const QString& text) {
    toolTip_ = text;
    current_->setToolTip(text);
}

void SessionTrayIcon::setMenu(const QList<MenuEntry>& entries) {
    menu_ = entries;
    current_->setMenu(entries);
}

} // namespace mufflin::platform
