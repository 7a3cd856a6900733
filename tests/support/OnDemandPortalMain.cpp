// mufflin_test_portal FOLDER
//
// A desktop portal that the tests' private bus starts on demand, in a process of its own, as
// a desktop starts its portal for the first call that names it. It offers GlobalShortcuts
// (version 1) as documented: a session holds what BindShortcuts bound, and starts with
// nothing, as each process of it knows nothing of the last. Like a portal with a crash in one
// of its handlers, it dies without answering on a call of the method that the folder's "mode"
// file names ("CreateSession", "BindShortcuts"; none when the file is empty or missing), read
// once as it starts, so that a portal fixed meanwhile is the next one the bus starts.
//
// It appends its process id to the folder's "starts" file as it starts, and each method it is
// called with to "calls". It ends when its bus goes.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdlib>

#include <unistd.h>

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

void append(const QString& file, const QString& line) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(line.toUtf8() + '\n');
}

class Portal final : public QDBusVirtualObject {
public:
    Portal(const QDBusConnection& bus, const QString& folder, const QString& diesOn)
        : bus_(bus), folder_(folder), diesOn_(diesOn) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        append(folder_ + QStringLiteral("/calls"), member);
        // As a crash does: no answer, and the connection and the name go with the process.
        if (member == diesOn_) std::_Exit(1);

        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get")) {
            if (args.value(0).toString() == QLatin1String(kShortcuts))
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            else
                connection.send(
                    message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such interface")));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String(kShortcuts) || args.isEmpty()) return false;

        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const auto options = qdbus_cast<QVariantMap>(args.last());
        const QString request =
            QStringLiteral("%1/request/%2/%3")
                .arg(QLatin1String(kPath), sender, options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            results.insert(QStringLiteral("session_handle"),
                           QStringLiteral("%1/session/%2/%3")
                               .arg(QLatin1String(kPath), sender,
                                    options.value(QStringLiteral("session_handle_token")).toString()));
        } else if (member == QLatin1String("ListShortcuts")) {
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(held_));
        } else if (member == QLatin1String("BindShortcuts")) {
            held_.clear();
            for (Shortcut shortcut : qdbus_cast<QList<Shortcut>>(args.value(1))) {
                shortcut.properties.insert(QStringLiteral("trigger_description"),
                                           shortcut.properties.value(QStringLiteral("preferred_trigger")));
                held_.append(shortcut);
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(held_));
        } else {
            return false;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << uint(0) << results;
        bus_.send(response);
        return true;
    }

private:
    QDBusConnection bus_;
    QString folder_;
    QString diesOn_;
    QList<Shortcut> held_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    append(folder + QStringLiteral("/starts"), QString::number(::getpid()));
    QFile mode(folder + QStringLiteral("/mode"));
    const QString diesOn =
        mode.open(QIODevice::ReadOnly) ? QString::fromUtf8(mode.readAll()).trimmed() : QString();

    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(bus, folder, diesOn);
    if (!bus.registerVirtualObject(QLatin1String(kPath), &portal, QDBusConnection::SubPath)) return 1;
    if (!bus.registerService(QLatin1String(kService))) return 1;

    // A test tool: it ends soon after the test's bus does, whatever ended it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&bus] {
        if (!bus.isConnected()) std::_Exit(0);
    });
    watch.start(200);
    return app.exec();
}
