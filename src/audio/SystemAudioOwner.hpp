#pragma once
// SystemAudioOwner: whom the sound of a system helper process belongs to: an app, a
// system feature known only by a display name, or whichever calling app is in use. The
// table of known helpers is what AudioProcessMonitor consults when it decides which app a
// process belongs to. A plain value; the table is built once, on first use, and is
// read-only after that (any thread).

#include <QHash>
#include <QString>

#include <utility>

namespace mufflin {

struct SystemAudioOwner {
    enum class Kind {
        app,     // an app, found among the running apps by bundle identifier
        named,   // a system feature that has only a display name
        callApp, // whichever calling app is in use
    };

    Kind kind = Kind::named;
    QString bundleID; // app only
    QString name;     // app and named

    static SystemAudioOwner app(QString bundleID, QString name) {
        return {Kind::app, std::move(bundleID), std::move(name)};
    }
    static SystemAudioOwner named(QString name) { return {Kind::named, {}, std::move(name)}; }
    static SystemAudioOwner callApp() { return {Kind::callApp, {}, {}}; }

    // Known helpers, by bundle identifier (or process name for helpers without one).
    static const QHash<QString, SystemAudioOwner>& known();

    friend bool operator==(const SystemAudioOwner&, const SystemAudioOwner&) = default;
};

} // namespace mufflin
