#pragma once
// Toplevels: what the compositor tells of the desktop's windows: each toplevel's app id, its
// process where the compositor names it, and which one is active. DesktopApplications reads
// it for the app in front and for the apps whose windows X11 does not see (native Wayland
// apps). WaylandToplevels is the real source; tests hand in a fake. Main thread.

#include <QList>
#include <QObject>
#include <QString>

namespace mufflin::platform {

struct Toplevel {
    QString appId;          // as the app set it; empty until it does
    qint32 pid = 0;         // 0 when the compositor does not tell
    bool activated = false; // has the keyboard

    friend bool operator==(const Toplevel&, const Toplevel&) = default;
};

class Toplevels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the compositor tells of its windows now: then its active toplevel is the one
    // answer for the app in front.
    virtual bool isAvailable() const = 0;
    // In the order the windows appeared.
    virtual QList<Toplevel> toplevels() const = 0;

signals:
    // The list, an app id or the active window changed, or the source came or went.
    void changed();
};

} // namespace mufflin::platform
