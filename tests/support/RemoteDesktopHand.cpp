/*
 * Plays keyboard, pointer and wheel input into GNOME Shell through D-Bus calls on one session
 * object of Mutter. The constructor creates the session, starts it and then stores its object
 * path; an empty path marks a hand that cannot act. Keys, motion and wheel steps go through
 * call(), which blocks for each reply, while click() sends its button events itself once move()
 * has placed the pointer. A false result means that a name was unknown or that some call got no
 * proper reply.
 */
#include "support/RemoteDesktopHand.hpp"

#include "support/Patience.hpp"
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QList>
#include <QStringList>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

namespace mufflin::test {

namespace {

constexpr char service[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char sessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";

// The keysyms of "ctrl+alt+m": the modifiers' first; empty when a name is unknown.
std::vector<uint> keysymsOf(const QString& combo) {
    std::vector<uint> keysyms;
    for (const QString& part : combo.split(QLatin1Char('+'))) {
        const QString name = part == QLatin1String("ctrl")    ? QStringLiteral("Control_L")
                             : part == QLatin1String("alt")   ? QStringLiteral("Alt_L")
                             : part == QLatin1String("shift") ? QStringLiteral("Shift_L")
                             : part == QLatin1String("super") ? QStringLiteral("Super_L")
                                                              : part;
        // The exact spelling goes first because case can tell two keysyms apart: "a" and "A" are
        // both names. A name without an exact match, such as "return" for Return, is then looked
        // up regardless of case.
        xkb_keysym_t keysym = xkb_keysym_from_name(name.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
        if (keysym == XKB_KEY_NoSymbol)
            keysym = xkb_keysym_from_name(name.toUtf8().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
        // One unknown part drops the whole combination, so key() presses nothing instead of half a
        // chord.
        if (keysym == XKB_KEY_NoSymbol) return {};
        keysyms.push_back(keysym);
    }
    return keysyms;
}

} // namespace

RemoteDesktopHand::RemoteDesktopHand(QDBusConnection bus, QSize screen)
    : bus_(std::move(bus)), screen_(screen) {
    const QDBusMessage created = bus_.call(QDBusMessage::createMethodCall(
        QLatin1String(service), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), QLatin1String(service),
        QStringLiteral("CreateSession")));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
        failure =
            QStringLiteral("the compositor opened no remote desktop session: ") + created.errorMessage();
        return;
    }
    const QString path = created.arguments().first().value<QDBusObjectPath>().path();
    const QDBusMessage started = bus_.call(QDBusMessage::createMethodCall(
        QLatin1String(service), path, QLatin1String(sessionInterface), QStringLiteral("Start")));
    if (started.type() != QDBusMessage::ReplyMessage) {
        failure = QStringLiteral("the remote desktop session did not start: ") + started.errorMessage();
        return;
    }
    // Stored last: after a failed Start the path stays empty, so isOpen() is false and the
    // destructor sends no Stop.
    session_ = path;
}

RemoteDesktopHand::~RemoteDesktopHand() {
    if (!session_.isEmpty()) call(QStringLiteral("Stop"), {});
}

bool RemoteDesktopHand::call(const QString& method, const QVariantList& arguments) {
    if (session_.isEmpty()) return false;
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(service), session_,
                                                          QLatin1String(sessionInterface), method);
    message.setArguments(arguments);
    // An error reply and a timeout both give false; what a good reply carries is dropped.
    return bus_.call(message, QDBus::Block, kPatienceMs).type() == QDBusMessage::ReplyMessage;
}

bool RemoteDesktopHand::key(const QString& combo) {
    const std::vector<uint> keysyms = keysymsOf(combo);
    if (keysyms.empty()) return false;
    bool sent = true;
    // The call stands before "&& sent" so that each event goes out even after one has failed.
    // Otherwise a failed press would skip the releases and leave keys held down.
    for (const uint keysym : keysyms)
        sent = call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true}) && sent;
    // Released in reverse: "ctrl+alt+m" goes down as Control_L, Alt_L, m and comes up as m, Alt_L,
    // Control_L.
    for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym)
        sent = call(QStringLiteral("NotifyKeyboardKeysym"), {*keysym, false}) && sent;
    return sent;
}

bool RemoteDesktopHand::move(QPoint point) {
    pointer_ = point;
    // By way of the bottom-left corner: the top-left one holds the Activities button, whose hover
    // closes a menu of the top bar that is open.
    const double far = 4.0 * (screen_.width() + screen_.height());
    // On a 1280x800 screen far is 8320, so the first motion ends at (0, 799) wherever the pointer
    // was. The point (100, 20) is then reached by (100, -779).
    return call(QStringLiteral("NotifyPointerMotionRelative"), {-far, far}) &&
           call(QStringLiteral("NotifyPointerMotionRelative"),
                {double(point.x()), double(point.y() - (screen_.height() - 1))});
}

bool RemoteDesktopHand::click(QPoint point, Qt::MouseButton button, int count) {
    const int code = button == Qt::RightButton    ? BTN_RIGHT
                     : button == Qt::MiddleButton ? BTN_MIDDLE
                                                  : BTN_LEFT;
    if (!move(point)) return false;
    // The presses go out together, without a round trip between them: on a busy machine the
    // replies may come later than the shell's double-click time, which would split a double click
    // into two single ones.
    QList<QDBusPendingCall> sent;
    // A count of 2 queues press, release, press, release; one connection delivers them in that
    // order.
    for (int i = 0; i < count; ++i)
        for (const bool pressed : {true, false}) {
            QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(service), session_,
                                                                  QLatin1String(sessionInterface),
                                                                  QStringLiteral("NotifyPointerButton"));
            message.setArguments({code, pressed});
            sent << bus_.asyncCall(message, kPatienceMs);
        }
    bool taken = true;
    // Each reply is awaited, even after an error, so no event is still under way when the result
    // is returned.
    for (QDBusPendingCall& call : sent) {
        call.waitForFinished();
        taken = !call.isError() && taken;
    }
    return taken;
}

bool RemoteDesktopHand::wheel(QPoint point, Wheel direction, int notches) {
    if (!move(point)) return false;
    // Axis 0 is vertical, 1 horizontal; a positive step goes down or right.
    const bool vertical = direction == Wheel::up || direction == Wheel::down;
    const int sign = direction == Wheel::down || direction == Wheel::right ? 1 : -1;
    bool sent = true;
    // Each notch is a call of its own: three notches down send (0, 1) three times, one to the left
    // sends (1, -1).
    for (int i = 0; i < notches; ++i)
        sent = call(QStringLiteral("NotifyPointerAxisDiscrete"), {uint(vertical ? 0 : 1), sign}) && sent;
    return sent;
}

} // namespace mufflin::test
