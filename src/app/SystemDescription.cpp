/*
 * Builds a short text naming the program, the distribution and the computer from the bundle's
 * version and two small system files. systemDescription() without arguments reads the files and
 * hands their bytes to the overload, which does no reading itself; the os-release text passes
 * through osReleaseFields() and shellValue() before distributionName() picks from it.
 */
#include "app/SystemDescription.hpp"

#include <QFile>
#include <QMap>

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
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                value += c;
        } else if (c == '\\' && i + 1 < raw.size() &&
                   (quote == 0 || std::string_view("\"\\`$").find(raw[i + 1]) != std::string_view::npos)) {
            // Takes the escaped character and steps past it, so an escaped quote does not end the
            // string: "a\"b" gives a"b. In double quotes, a backslash before other characters is
            // kept as text.
            value += raw[++i];
        } else if (c == '"' || (c == '\'' && quote == 0)) {
            quote = quote == c ? 0 : c;
        } else {
            value += c;
        }
    }
    return QString::fromUtf8(value).simplified();
}

QMap<QString, QString> osReleaseFields(const QByteArray& text) {
    QMap<QString, QString> fields;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        // An equals sign at position 0 would mean an empty key, so such lines are dropped with
        // those that have none. A repeated key keeps its last value.
        if (line.isEmpty() || line.startsWith('#') || equals <= 0) continue;
        fields.insert(QString::fromUtf8(line.left(equals)), shellValue(line.mid(equals + 1)));
    }
    return fields;
}

} // namespace

QString distributionName(const QByteArray& osRelease) {
    const QMap<QString, QString> fields = osReleaseFields(osRelease);
    if (fields.isEmpty()) return QStringLiteral("?");
    QString name = fields.value(QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty())
        name = (fields.value(QStringLiteral("NAME"), QStringLiteral("Linux")) + QLatin1Char(' ') +
                fields.value(QStringLiteral("VERSION")))
                   .trimmed();
    const QString version = fields.value(QStringLiteral("VERSION_ID"));
    // A plain substring test: with VERSION_ID 12, "Debian GNU/Linux 12 (bookworm)" stays as it is,
    // while "Debian GNU/Linux" becomes "Debian GNU/Linux 12".
    if (!version.isEmpty() && !name.contains(version)) name += QLatin1Char(' ') + version;
    return name;
}

QString systemDescription(const platform::BundleInfo& bundle, const QByteArray& osRelease,
                          const QByteArray& productName) {
    const auto known = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    // The four values go in by one arg() call, so a "%1" inside one of them stays as text.
    return QStringLiteral("Mufflin %1 (%2)\n%3\nComputer: %4")
        .arg(known(bundle.shortVersion), known(bundle.buildNumber), distributionName(osRelease),
             known(QString::fromUtf8(productName).simplified()));
}

QString systemDescription() {
    QByteArray osRelease = readFile(QStringLiteral("/etc/os-release"));
    if (osRelease.isEmpty()) osRelease = readFile(QStringLiteral("/usr/lib/os-release"));
    return systemDescription(platform::BundleInfo::main(), osRelease,
                             readFile(QStringLiteral("/sys/class/dmi/id/product_name")));
}

} // namespace mufflin
