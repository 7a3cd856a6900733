/*
 * Serves the tray icon on the session bus and turns the tray's calls into TrayIcon signals. The
 * constructor takes a bus name, exports the adaptor and registers with the watcher, and does so
 * again when the watcher's name gets a new owner. Once the watcher accepts, meetHost() finds its
 * program, whose traits decide the icon name, the backdrop, how a wheel's delta is read and
 * whether a click's point is usable. Clicks and wheel turns pass through the adaptor with their
 * caller's bus name, which ties an activation token to the call that follows it.
 */
#include "platform/tray/StatusNotifierItem.hpp"

#include "platform/Log.hpp"
#include "platform/tray/StatusNotifierMenu.hpp"
#include "platform/tray/TrayPresence.hpp"
#include "platform/tray/X11Backdrop.hpp"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <utility>

namespace mufflin::platform {

namespace {

// Made at its first use, so it does not depend on the order in which static objects are built.
const Logger& statusNotifierItemLog() {
    static const Logger logger(QStringLiteral("StatusItem"));
    return logger;
}

} // namespace

// The protocol wants each pixel as alpha, red, green, blue in that byte order, whatever the
// machine's own. A half-transparent red, 0x80FF0000, goes out as the bytes 80 FF 00 00. A null
// image gives a size of 0 by 0 and no bytes.
StatusNotifierImage StatusNotifierImage::from(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierImage result{image.width(), image.height(), QByteArray()};
    // Widening the width first keeps the product out of int arithmetic. A picture of 22 by 22
    // takes 1936 bytes.
    result.bytes.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(result.bytes.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return result;
}

QImage StatusNotifierImage::toImage() const {
    // The size comes with the data and may not fit it, so it is checked before a pixel is read: 22
    // by 22 needs 1936 bytes, and 1935 give a null image. Bytes beyond the needed count are
    // ignored.
    if (width <= 0 || height <= 0 || bytes.size() < qsizetype(width) * height * 4) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const quint32*>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qFromBigEndian(*in++);
    }
    return image;
}

// The order of the fields is the wire format, (iiay) in D-Bus terms. The reading operator below
// must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.bytes;
    argument.endStructure();
    return argument;
}

// On the wire this is (sa(iiay)ss): the pictures are nested structures written by the operator
// above.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

// The item's interface as the bus sees it. The names are the protocol's.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(mufflin::platform::StatusNotifierImages IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(mufflin::platform::StatusNotifierImages OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(mufflin::platform::StatusNotifierImages AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(mufflin::platform::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {
        // The item's signals are named differently from the protocol's, so the two that are sent
        // on are connected by hand.
        setAutoRelaySignals(false);
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
    }

    // A volume control is hardware status, like the desktop's own sound applet.
    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return item_->id(); }
    QString title() const { return item_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyName() const { return {}; }
    QString iconName() const { return item_->iconName(); }
    QString iconThemePath() const { return item_->iconThemePath(); }
    // Read from the item at each request, so a host that asks again after NewIcon gets the present
    // pictures.
    StatusNotifierImages iconPixmap() const { return item_->pixmaps(); }
    StatusNotifierImages noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return item_->toolTip(); }
    // A click activates the item; its menu, where it has one, is for the trays that show it.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return item_->menuPath(); }

public slots:
    void Activate(int x, int y) { item_->hostActivate(x, y, caller()); }
    void ProvideXdgActivationToken(const QString& token) {
        item_->hostProvideActivationToken(token, caller());
    }
    // A request for a context menu counts as a plain activation, with the same handling of the
    // point and the token.
    void ContextMenu(int x, int y) { item_->hostActivate(x, y, caller()); }
    void SecondaryActivate(int x, int y) { item_->hostSecondaryActivate(x, y, caller()); }
    void Scroll(int delta, const QString& orientation) { item_->hostScroll(delta, orientation, caller()); }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    // The sender's unique bus name. It is empty when the slot was not called over D-Bus, and
    // programOf() then goes by the registered host.
    QString caller() const { return item_->calledFromDBus() ? item_->message().service() : QString(); }

    StatusNotifierItem* item_;
};

void StatusNotifierItem::registerTypes() {
    // The static makes this run once per process, however many items are made. QtDBus cannot
    // marshal the adaptor's properties of these types before they are registered.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierImage>();
        qDBusRegisterMetaType<StatusNotifierImages>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

StatusNotifierItem::HostTraits StatusNotifierItem::traitsOf(const QString& program) {
    struct Known {
        QLatin1String program;
        HostTraits traits;
    };
    // The Qt trays pass a wheel's angle; GNOME Shell's AppIndicator extension passes Clutter's
    // smooth delta, waybar and swaybar GTK's steps. LXQt's icon loader colours only the icons
    // of a theme that says it follows the colour scheme, which an item's own folder never
    // does; waybar draws a named icon as its file has it. GNOME's top bar is black in the
    // light look too, and swaybar's and waybar's own styles are dark; Plasma's panel follows
    // the desktop's look. waybar passes the point inside the icon's own button.
    static const Known known[] = {
        {QLatin1String("plasmashell"), {.scrollsAsWheelAngle = true}},
        {QLatin1String("lxqt-panel"), {.scrollsAsWheelAngle = true, .drawsNamedIconsAsTheyAre = true}},
        {QLatin1String("gnome-shell"), {.keepsItsBarDark = true}},
        {QLatin1String("waybar"),
         {.drawsNamedIconsAsTheyAre = true, .keepsItsBarDark = true, .passesPointsInItsIcon = true}},
        {QLatin1String("swaybar"), {.keepsItsBarDark = true}},
    };
    // The name must match exactly, case included; a program not in the table gets the default
    // traits.
    for (const Known& host : known)
        if (program == host.program) return host.traits;
    return {};
}

// A point from waybar such as (10, 12) lies inside the icon's box and is taken as relative to the
// icon, so it is no screen point. The box includes 0 and excludes largestIconBox. The same point
// from plasmashell is a screen point, as is a negative one from waybar.
bool StatusNotifierItem::isScreenPoint(const QString& program, QPoint point) {
    const bool passesPointsInIcon = traitsOf(program).passesPointsInItsIcon;
    const bool inIconBox =
        point.x() >= 0 && point.y() >= 0 && point.x() < largestIconBox && point.y() < largestIconBox;
    return !(passesPointsInIcon && inIconBox);
}

bool StatusNotifierItem::watcherRuns(const QDBusConnection& bus) {
    // An unconnected bus may have no interface object, so both are tested before the query. A
    // failed query reads as false.
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(QLatin1String(watcherService)).value();
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, const QString& id, const QString& title,
                                       const QString& iconThemeFolder, QObject* parent)
    : TrayIcon(parent), bus_(std::move(bus)), id_(id), title_(title), iconThemeFolder_(iconThemeFolder) {
    registerTypes();
    // The process id and a running number keep the names of several items apart: the first item of
    // process 4242 becomes org.kde.StatusNotifierItem-4242-1, the second ends in -2.
    static std::atomic<int> counter{0};
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter);
    // The owner of the watcher's name stands for the tray. A failed query gives pid 0, which
    // meetHost() takes as no process whose panels it could look for. The bus is captured by copy,
    // so the function does not depend on this object.
    findHost = [bus = bus_]() -> Host {
        if (!bus.isConnected() || !bus.interface()) return {};
        const uint pid = bus.interface()->servicePid(QLatin1String(watcherService)).value();
        return {qint64(pid), trayProcessName(pid)};
    };
    findCaller = [bus = bus_](const QString& caller) -> Host {
        if (!bus.isConnected() || !bus.interface()) return {};
        const uint pid = bus.interface()->servicePid(caller).value();
        return {qint64(pid), trayProcessName(pid)};
    };
    menu_ = new StatusNotifierMenu(bus_, this);
    // Attached before registerObject() below, which exports the object's adaptors. As a child of
    // the item it is deleted with it.
    new StatusNotifierItemAdaptor(this);
    if (!bus_.registerService(serviceName_))
        statusNotifierItemLog().error(
            QStringLiteral("Could not take the bus name %1 for the tray icon").arg(serviceName_));
    if (!bus_.registerObject(QLatin1String(itemPath), this, QDBusConnection::ExportAdaptors))
        statusNotifierItemLog().error(QStringLiteral("Could not serve the tray icon on the session bus"));

    // The watcher may start later or restart (a desktop's panel restarting): register again.
    watcher_ = new QDBusServiceWatcher(QLatin1String(watcherService), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    // An owner replaced by another without a gap arrives here with the new name only, and the item
    // registers with it while still counting as shown.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    setRegistered(false);
                else
                    registerWithWatcher();
            });
    // Checked after the subscription above is in place, so a watcher that starts in between is not
    // missed.
    if (watcherRuns(bus_)) registerWithWatcher();
}

// Releasing the name is also what tells a watcher that the item is gone.
StatusNotifierItem::~StatusNotifierItem() {
    bus_.unregisterObject(QLatin1String(itemPath));
    bus_.unregisterService(serviceName_);
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(watcherService), QLatin1String(watcherPath), QLatin1String(watcherInterface),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // Asynchronous, so a slow tray does not hold up the main thread. The pending call is a child
    // of the item, so no reply is handled after the item's end.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // Deleted later because this runs inside the object's own signal.
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            statusNotifierItemLog().error(
                QStringLiteral("The tray did not take the icon: %1").arg(reply.error().message()));
            setRegistered(false);
            return;
        }
        statusNotifierItemLog().notice(QStringLiteral("The tray took the icon as %1").arg(serviceName_));
        // Comes before setRegistered(), so whoever hears shownChanged already finds the icon name
        // and the backdrop that suit this host.
        meetHost();
        setRegistered(true);
    });
}

// Runs after each accepted registration, since the new watcher may belong to another program than
// the last. The icon and the backdrop are worked out again, and only real changes are signalled.
void StatusNotifierItem::meetHost() {
    // Must be read before host_ changes, as backdrop() depends on the host's traits.
    const Backdrop wasOn = backdrop();
    host_ = findHost ? findHost() : Host();
    if (traitsOf(host_.program).drawsNamedIconsAsTheyAre)
        statusNotifierItemLog().info(
            QStringLiteral("The tray of %1 draws named icons as they are: it gets the pictures alone")
                .arg(host_.program));
    // The pictures' ink suits the host's panel where it can be read; a host that colours the
    // named icon draws the pictures only when it has no name to go by.
    if (!backdrop_ && host_.pid) {
        backdrop_ = X11Backdrop::open();
        if (backdrop_) connect(backdrop_.get(), &X11Backdrop::changed, this, &TrayIcon::backdropChanged);
    }
    // The backdrop object is kept from one host to the next and only pointed at the new process.
    if (backdrop_) backdrop_->followPanelsOf(host_.pid);
    const QString before = iconName_;
    applyIcon();
    // The pictures are the same for every host, so only a changed name is worth a signal here.
    if (iconName_ != before) emit newIcon();
    if (backdrop() != wasOn) emit backdropChanged();
}

TrayIcon::Backdrop StatusNotifierItem::backdrop() const {
    Backdrop seen = backdrop_ ? backdrop_->backdrop() : Backdrop();
    // A colour read from the panel outweighs the table: the trait decides only when neither the
    // foreground nor the background is known.
    if (!seen.foreground && !seen.background && traitsOf(host_.program).keepsItsBarDark) seen.dark = true;
    return seen;
}

void StatusNotifierItem::setRegistered(bool registered) {
    // A repeated answer, such as a second successful registration, emits nothing.
    if (registered_ == registered) return;
    registered_ = registered;
    emit shownChanged();
}

void StatusNotifierItem::setIcon(const Icon& icon) {
    icon_ = icon;
    applyIcon();
    // Sent even when the name stays the same, since the pictures may differ.
    emit newIcon();
}

// Works out both forms of the icon from icon_ and the host's traits. setIcon() calls it for a new
// icon, meetHost() for a new host. The pictures are rebuilt in either case, so a host that gets no
// name still has something to draw.
void StatusNotifierItem::applyIcon() {
    pixmaps_.clear();
    for (const QImage& image : icon_.images)
        pixmaps_.push_back(StatusNotifierImage::from(image));
    // A host that finds no icon by the name draws none at all (some never look at the pixmaps
    // once a name is given): the name goes out only while the installed file is there.
    const bool installed =
        !icon_.themedName.isEmpty() && !iconThemeFolder_.isEmpty() &&
        QFileInfo::exists(
            QStringLiteral("%1/hicolor/symbolic/apps/%2.svg").arg(iconThemeFolder_, icon_.themedName));
    // For a themed name of volume and a folder /a, the file looked for is
    // /a/hicolor/symbolic/apps/volume.svg. The name is left empty if that file is missing or the
    // host draws named icons as they are.
    iconName_ = installed && !traitsOf(host_.program).drawsNamedIconsAsTheyAre ? icon_.themedName : QString();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (toolTip_ == text) return;
    toolTip_ = text;
    emit newToolTip();
}

void StatusNotifierItem::setMenu(const QList<MenuEntry>& entries) {
    menu_->setEntries(entries);
}

// An empty menu is announced under a path of its own, so the property follows the entries set
// last.
QDBusObjectPath StatusNotifierItem::menuPath() const {
    return QDBusObjectPath(
        QLatin1String(menu_->isEmpty() ? StatusNotifierMenu::noMenuPath : StatusNotifierMenu::path));
}

// Finds the program behind a call, which need not be the one that owns the watcher's name. A call
// without a caller, or from a program that cannot be identified, is judged by the registered host.
QString StatusNotifierItem::programOf(const QString& caller) {
    if (caller.isEmpty() || !findCaller) return host_.program;
    auto known = callers_.constFind(caller);
    // The bus is asked once for each caller, as a wheel sends many calls in a row. An empty answer
    // is stored too and not asked for again.
    if (known == callers_.cend()) known = callers_.insert(caller, findCaller(caller).program);
    return known->isEmpty() ? host_.program : *known;
}

// Hands out the waiting token once. Both fields are cleared even when the caller differs, so a
// token from one tray neither serves another's click nor stays for a later one.
QString StatusNotifierItem::takeToken(const QString& caller) {
    const QString from = std::exchange(activationTokenCaller_, QString());
    const QString token = std::exchange(activationToken_, QString());
    return from == caller ? token : QString();
}

void StatusNotifierItem::hostActivate(int x, int y, const QString& caller) {
    const QPoint point(x, y);
    const QString token = takeToken(caller);
    // Without a usable screen point the signal carries none, and the receiver must do without a
    // position.
    emit activated(isScreenPoint(programOf(caller), point) ? std::optional(point) : std::nullopt, token);
}

// The token arrives in a call of its own ahead of the click and waits here. A second one replaces
// the first.
void StatusNotifierItem::hostProvideActivationToken(const QString& token, const QString& caller) {
    activationToken_ = token;
    activationTokenCaller_ = caller;
}

void StatusNotifierItem::hostSecondaryActivate(int, int, const QString& caller) {
    // The result is dropped on purpose: a middle click or a wheel turn uses up the token, so a
    // later click cannot pick up a stale one.
    takeToken(caller);
    emit middleClicked();
}

void StatusNotifierItem::hostScroll(int delta, const QString& orientation, const QString& caller) {
    takeToken(caller);
    const QString program = programOf(caller);
    // Logged once per caller, not at each notch. A call without a bus name is not logged.
    if (!caller.isEmpty() && !toldWheels_.contains(caller)) {
        toldWheels_.insert(caller);
        statusNotifierItemLog().info(
            QStringLiteral("The wheel over the icon comes from %1, which counts a wheel turned up as %2")
                .arg(program.isEmpty() ? caller : program, traitsOf(program).scrollsAsWheelAngle
                                                               ? QStringLiteral("positive")
                                                               : QStringLiteral("negative")));
    }
    // In Qt's units: GTK's and Clutter's steps count the other way, one to a notch. Only the
    // sign and the size of a notch matter to the volume, so a runaway delta is cut short.
    if (!traitsOf(program).scrollsAsWheelAngle) delta = -std::clamp(delta, -1000, 1000) * 120;
    // The case of the word does not matter, and any other orientation counts as vertical. By now
    // the delta is in Qt's units: a step of -1 from swaybar has become 120, and 5000 was first cut
    // to 1000 and became -120000. Clamping before the negation also keeps the lowest int from
    // overflowing.
    const bool horizontal = orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0;
    emit scrolled(delta, horizontal ? Qt::Horizontal : Qt::Vertical);
}

} // namespace mufflin::platform

#include "StatusNotifierItem.moc"
