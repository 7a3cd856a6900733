#pragma once
// RemoteDesktopHand: the tests' hand (Hand) under GNOME Shell, through a remote desktop session
// of its compositor (org.gnome.Mutter.RemoteDesktop on the session bus), which any client of the
// bus may open: keys by keysym, the pointer moved, buttons pressed and the wheel turned by
// notches. Moving to a point of the screen needs no screen cast: the pointer goes to the screen's
// bottom-left corner, where it stops, and from there by the point's offset, which the compositor
// takes without acceleration. The session ends with the object. GnomeDesktop makes it. Main thread.

#include "support/Hand.hpp"

#include <QDBusConnection>
#include <QSize>
#include <QVariantList>

namespace mufflin::test {

class RemoteDesktopHand : public Hand {
public:
    RemoteDesktopHand(QDBusConnection bus, QSize screen);
    ~RemoteDesktopHand() override;
    RemoteDesktopHand(const RemoteDesktopHand&) = delete;
    RemoteDesktopHand& operator=(const RemoteDesktopHand&) = delete;

    // Whether the session runs; failure says why not.
    bool isOpen() const { return !session_.isEmpty(); }
    QString failure;

    bool key(const QString& combo) override;
    bool move(QPoint point) override;
    bool click(QPoint point, Qt::MouseButton button = Qt::LeftButton, int count = 1) override;
    bool wheel(QPoint point, Wheel direction, int notches = 1) override;

private:
    bool call(const QString& method, const QVariantList& arguments);

    QDBusConnection bus_;
    QSize screen_;
    QString session_;
};

} // namespace mufflin::test
