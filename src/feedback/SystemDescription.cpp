/*
 * Builds the short text that names the app's build, the Linux distribution and the computer model.
 * One systemDescription() gathers the raw inputs from system files and uname(), and the other
 * turns them into text without touching the system, so it can be run on made-up input. Each input
 * may be empty: the distribution falls back to the kernel and then to "Linux", and an unusable
 * model drops its line.
 */
#include "feedback/SystemDescription.hpp"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <sys/utsname.h>

#include <string_view>

namespace mufflin {

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    // Small files; a cap keeps a strange one from being read whole.
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// A value as a shell would read it: in double quotes a backslash escapes ", \, ` and $; in
// single quotes nothing is escaped; bare, a backslash escapes the next character.
QString shellValue(const QByteArray& raw) {
    QByteArray value;
    char quote = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Three states: 0 for bare text, or the quote character that is open. Inside single quotes
        // only the closing quote is special.
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                value += c;
        } else if (c == '\\' && i + 1 < raw.size() &&
                   (quote == 0 || std::string_view("\"\\`$").find(raw[i + 1]) != std::string_view::npos)) {
            // Takes the escaped character and skips past it, so \" inside double quotes does not
            // end them. A backslash at the very end has nothing to escape and is kept.
            value += raw[++i];
        } else if (c == '"' || (c == '\'' && quote == 0)) {
            quote = quote == c ? 0 : c;
        } else {
            value += c;
        }
    }
    // Runs of white space become one space, so a value cannot add lines to the description.
    return QString::fromUtf8(value).simplified();
}

QMap<QString, QString> osReleaseFields(const QByteArray& text) {
    QMap<QString, QString> fields;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Also skips a line without "=" or with nothing before it. When a key appears twice, the
        // later line wins.
        if (line.isEmpty() || line.startsWith('#') || equals <= 0) continue;
        fields.insert(QString::fromUtf8(line.left(equals)), shellValue(line.mid(equals + 1)));
    }
    return fields;
}

} // namespace

QString distributionName(const QByteArray& osRelease) {
    const QMap<QString, QString> fields = osReleaseFields(osRelease);
    // An empty result tells systemDescription() to use the kernel instead.
    if (fields.isEmpty()) return {};
    QString name = fields.value(QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty())
        name = (fields.value(QStringLiteral("NAME"), QStringLiteral("Linux")) + QLatin1Char(' ') +
                fields.value(QStringLiteral("VERSION")))
                   .trimmed();
    const QString version = fields.value(QStringLiteral("VERSION_ID"));
    // "Example OS" with version 12 becomes "Example OS 12", while "Example OS 12 (stable)" already
    // contains it and stays.
    if (!version.isEmpty() && !name.contains(version)) name += QLatin1Char(' ') + version;
    return name;
}

QString machineModel(const QByteArray& raw) {
    // Device tree strings end in a null byte, which must not reach the text; DMI values end in a
    // line feed, which simplified() removes.
    const qsizetype end = raw.indexOf('\0');
    const QString model = QString::fromUtf8(end < 0 ? raw : raw.left(end)).simplified();
    // What boards and virtual machines carry when their maker wrote nothing.
    static const QStringList fillers{
        QStringLiteral("To Be Filled By O.E.M."),
        QStringLiteral("To Be Filled By OEM"),
        QStringLiteral("System Product Name"),
        QStringLiteral("System Name"),
        QStringLiteral("Product Name"),
        QStringLiteral("Default string"),
        QStringLiteral("Not Applicable"),
        QStringLiteral("Not Specified"),
        QStringLiteral("Type1ProductConfigId"),
        QStringLiteral("None"),
        QStringLiteral("N/A"),
        QStringLiteral("Unknown"),
        QStringLiteral("O.E.M."),
        QStringLiteral("OEM"),
        QStringLiteral("0123456789"),
    };
    // Only a whole value counts as filler, in any letter case: "oem" is dropped, "OEM Box 3" is
    // kept.
    if (fillers.contains(model, Qt::CaseInsensitive)) return {};
    return model;
}

QString systemDescription(const platform::BuildInfo& bundle, const QByteArray& osRelease,
                          const QByteArray& model, const QString& kernel) {
    const auto known = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    QString system = distributionName(osRelease);
    if (system.isEmpty()) system = kernel.isEmpty() ? QStringLiteral("Linux") : kernel;
    QString text = QStringLiteral("Mufflin %1 (%2)\n%3")
                       .arg(known(bundle.shortVersion), known(bundle.buildNumber), system);
    if (const QString name = machineModel(model); !name.isEmpty())
        text += QStringLiteral("\nComputer: ") + name;
    return text;
}

QString systemDescription() {
    QByteArray osRelease = readFile(QStringLiteral("/etc/os-release"));
    // The second path is the standard fallback for a system without the file in /etc.
    if (osRelease.isEmpty()) osRelease = readFile(QStringLiteral("/usr/lib/os-release"));
    // A filler here counts as no model, so the device tree is tried then too.
    QByteArray model = readFile(QStringLiteral("/sys/class/dmi/id/product_name"));
    // Boards without DMI (most ARM machines) name themselves in the device tree.
    if (machineModel(model).isEmpty())
        model = readFile(QStringLiteral("/sys/firmware/devicetree/base/model"));
    QString kernel;
    // If uname() fails, kernel stays empty and the text can still fall back to "Linux".
    if (utsname names{}; uname(&names) == 0)
        kernel = QString::fromUtf8(names.sysname) + QLatin1Char(' ') + QString::fromUtf8(names.release);
    return systemDescription(platform::BuildInfo::main(), osRelease, model, kernel);
}

} // namespace mufflin
