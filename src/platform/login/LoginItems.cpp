#include "platform/login/LoginItems.hpp"

#include "platform/Installation.hpp"
#include "platform/Log.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace mufflin::platform {
namespace {

const Logger& loginItemsLog() {
    static const Logger logger(QStringLiteral("Login"));
    return logger;
}

// The keys of the entry's main group, as the desktop reads them.
QMap<QString, QString> mainGroup(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inMain && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

} // namespace

AutostartEntry::AutostartEntry(const QString& executable, const QString& folder)
    : folder_(folder.isEmpty() ? userFolder() : folder) {
    const QFileInfo info(executable);
    const QString canonical = info.canonicalFilePath();
    executable_ = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

AutostartEntry AutostartEntry::forThisProgram() {
    const auto installed = Installation::forThisProgram();
    return AutostartEntry(installed ? installed->program() : QCoreApplication::applicationFilePath());
}

QString AutostartEntry::userFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The rules ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString AutostartEntry::entryPath() const {
    return QDir(folder_).filePath(QLatin1String(fileName));
}

AutostartEntry::Status AutostartEntry::status() const {
    if (!QFileInfo::exists(entryPath())) return Status::notRegistered;
    const auto keys = mainGroup(entryPath());
    const bool hidden = keys.value(QStringLiteral("Hidden")) == QLatin1String("true");
    const bool switchedOff =
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
    return hidden || switchedOff ? Status::notRegistered : Status::enabled;
}

bool AutostartEntry::registerItem() {
    if (!QDir().mkpath(folder_)) {
        loginItemsLog().error(QStringLiteral("Could not make the autostart folder %1").arg(folder_));
        return false;
    }
    // Written whole or not at all: a temporary file renamed over the old entry.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(contents(executable_)) < 0 || !file.commit()) {
        loginItemsLog().error(QStringLiteral("Could not write the autostart entry %1: %2")
                                  .arg(entryPath(), file.errorString()));
        return false;
    }
    loginItemsLog().notice(QStringLiteral("Mufflin opens at login"));
    return true;
}

bool AutostartEntry::unregisterItem() {
    if (!QFileInfo::exists(entryPath())) return true;
    QFile file(entryPath());
    if (!file.remove()) {
        loginItemsLog().error(QStringLiteral("Could not remove the autostart entry %1: %2")
                                  .arg(entryPath(), file.errorString()));
        return false;
    }
    loginItemsLog().notice(QStringLiteral("Mufflin no longer opens at login"));
    return true;
}

bool AutostartEntry::retarget() {
    if (status() != Status::enabled) return false;
    if (mainGroup(entryPath()).value(QStringLiteral("TryExec")) == escapedValue(executable_)) return false;
    if (!registerItem()) return false;
    loginItemsLog().notice(QStringLiteral("Opening at login now starts %1").arg(executable_));
    return true;
}

void AutostartEntry::openSettings() {
    QDir().mkpath(folder_);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
}

QString AutostartEntry::execValue(const QString& path) {
    // Inside double quotes a backslash escapes ", `, $ and itself; a "%" is a field code
    // everywhere in the line, so a literal one is doubled.
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted.append(u'\\');
        if (c == u'%') quoted.append(u'%');
        quoted.append(c);
    }
    // Some desktops look for the program before they undo the doubled "%", and would not
    // find it: such a path is handed to env, which they find (unless env would read the
    // path as a variable to set).
    const QString program = u'"' + quoted + u'"';
    return path.contains(u'%') && !path.contains(u'=') ? QStringLiteral("env ") + program : program;
}

QString AutostartEntry::escapedValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        if (c == u'\\')
            out.append(QLatin1String("\\\\"));
        else if (c == u'\n')
            out.append(QLatin1String("\\n"));
        else if (c == u'\t')
            out.append(QLatin1String("\\t"));
        else if (c == u'\r')
            out.append(QLatin1String("\\r"));
        else
            out.append(c);
    }
    return out;
}

QByteArray AutostartEntry::contents(const QString& executable) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Mufflin\n"
                                  "Comment=A volume of its own for every app\n");
    text += QStringLiteral("Exec=") + escapedValue(execValue(executable)) + u'\n';
    // The desktop skips the entry, rather than failing to start it, once the file is gone.
    text += QStringLiteral("TryExec=") + escapedValue(executable) + u'\n';
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

} // namespace mufflin::platform
