/*
 * Keeps settings in memory as variants of a few stored kinds and mirrors them to one JSON file.
 * load() fills the map, set() brings each new value to a stored kind, and every change passes
 * through changed(), which batches the didChange notice and starts a delayed save. Data given to
 * setEncoded() waits as a closure until a read or a save needs it, so code that wants a value goes
 * through stored() and not straight to values_. Saving is enabled only once load() knows that a
 * write cannot destroy a file it failed to read.
 */
#include "platform/UserDefaults.hpp"
#include "platform/MainThread.hpp"

#include "platform/Log.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace mufflin::platform {

namespace {

const Logger& userDefaultsLog() {
    static const Logger log(QStringLiteral("Defaults"));
    return log;
}

const QString dataKey = QStringLiteral("$data");
const QString dateKey = QStringLiteral("$date");
const QString jsonKey = QStringLiteral("$json");

// The JSON a data value holds, when its bytes are exactly the compact text of an object or
// array: then the file shows the JSON itself, and reading it back gives the same bytes.
std::optional<QJsonValue> jsonHeldBy(const QByteArray& data) {
    const char first = data.isEmpty() ? '\0' : data.front();
    // Only an object or an array qualifies, so data holding the text 12 or "a" is left to the
    // base64 form without being parsed.
    if (first != '{' && first != '[') return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Comparing the bytes guards the round trip. The text {"a": 1} parses, but its compact form
    // has no space, so it does not qualify; neither does {"b":1,"a":2}, because QJsonObject puts
    // its keys in order.
    if (error.error != QJsonParseError::NoError || document.toJson(QJsonDocument::Compact) != data)
        return std::nullopt;
    if (document.isObject()) return QJsonValue(document.object());
    return QJsonValue(document.array());
}

using Kind = UserDefaults::Kind;

// Knows only the types that normalized() and fromJson() produce. A plain Int gives no kind here,
// as it should have been widened to LongLong before it was stored. Integers and doubles count as
// the same kind, so a number may change between the two on its way through the file.
std::optional<Kind> kindOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return Kind::Number;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QVariantList:
        return Kind::Array;
    case QMetaType::QVariantMap:
        return Kind::Dictionary;
    default:
        return std::nullopt;
    }
}

// A kind as the log names one value of it, and several.
QString kindName(Kind kind) {
    // Indexed by the enumerator's value, so the order here, and in the plural table below, has to
    // follow the order of Kind.
    static const char* const names[] = {"a Boolean", "a number", "a string",    "data",
                                        "a date",    "an array", "a dictionary"};
    return QLatin1String(names[int(kind)]);
}

QString pluralKindName(Kind kind) {
    static const char* const names[] = {"Booleans", "numbers", "strings",     "data",
                                        "dates",    "arrays",  "dictionaries"};
    return QLatin1String(names[int(kind)]);
}

// What kind of value a reader found, for the log.
QString kindName(const QVariant& value) {
    const auto kind = kindOf(value);
    return kind ? kindName(*kind) : QStringLiteral("something else");
}

// Brings a value to one of the stored kinds, or none when it has no stored form.
std::optional<QVariant> normalized(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Every narrower integer is widened to one type, so the readers and kindOf() have a single
        // integer type to test for.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // 9223372036854775807 still fits; one more would turn negative in the signed type, so it
        // is refused.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return QVariant(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON has no form for these.
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return QVariant(d);
    }
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid()) return std::nullopt;
        return value;
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            auto n = normalized(element);
            // One element without a stored form refuses the whole list, at any depth, so a caller
            // never finds a silently shortened list in the store.
            if (!n) return std::nullopt;
            list.append(*n);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto n = normalized(it.value());
            if (!n) return std::nullopt;
            map.insert(it.key(), *n);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Expects a value that has been through normalized() or fromJson(); another type falls to the
// default and becomes null, which fromJson() leaves out on the next load. Data and dates have no
// JSON type of their own, so each is wrapped in an object with a single marker key that fromJson()
// recognises.
QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // The readable form is tried first; base64 takes whatever cannot be reproduced byte for
        // byte.
        if (const auto json = jsonHeldBy(value.toByteArray())) return QJsonObject{{jsonKey, *json}};
        return QJsonObject{{dataKey, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        // Written in UTC, so the instant does not depend on the zone of the machine that reads it:
        // 10:30:00.250 at two hours ahead of UTC is written as 08:30:00.250Z.
        return QJsonObject{{dateKey, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(toJson(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue();
    }
}

// A JSON null has no stored kind: the entry or element holding it is left out.
std::optional<QVariant> fromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::Double: {
        // Numbers written without a fraction or exponent come back as integers.
        const QVariant raw = json.toVariant();
        if (raw.typeId() == QMetaType::LongLong) return raw;
        return QVariant(json.toDouble());
    }
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& element : json.toArray()) {
            // Later elements move up past a null: [1, null, 3] becomes a list of two with 3 at
            // index 1.
            if (auto v = fromJson(element)) list.append(*v);
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // Data written as the JSON it holds reads back as that JSON's compact text.
        if (object.size() == 1 && object.begin().key() == jsonKey) {
            const QJsonValue held = object.begin().value();
            // A "$json" that holds neither an object nor an array falls through. One holding a
            // string passes the next size test, matches neither of the other markers and ends as
            // an ordinary dictionary.
            if (held.isObject())
                return QVariant(QJsonDocument(held.toObject()).toJson(QJsonDocument::Compact));
            if (held.isArray()) return QVariant(QJsonDocument(held.toArray()).toJson(QJsonDocument::Compact));
        }
        // A single "$data" or "$date" whose text does not decode stays an ordinary
        // dictionary, so a mistyped edit is kept rather than lost.
        if (object.size() == 1 && object.begin().value().isString()) {
            const QString text = object.begin().value().toString();
            if (object.begin().key() == dataKey) {
                auto decoded =
                    QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (decoded) return QVariant(*decoded);
            } else if (object.begin().key() == dateKey) {
                const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
                if (date.isValid()) return QVariant(date);
            }
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (auto v = fromJson(it.value())) map.insert(it.key(), *v);
        }
        return QVariant(map);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

// Accepts ASCII digits only, whereas QChar::isDigit() also accepts the digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The decimal number a string starts with: optional sign, digits with an optional
// fraction, an optional exponent. No number gives 0.
double leadingNumber(const QString& s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Leading spaces are not skipped, so " 5" has no digits at this point and gives 0.
    if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" goes on while "-", "." and
    // "abc" stop here.
    if (digits == 0) return 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
        // The exponent is taken only when a digit follows it. For "2e3x" the index moves past "e3"
        // and the result is 2000; for "2em" it stays before the "e" and the result is 2.
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    // Out of range gives infinity (or 0 for underflow), like the C library's reading.
    return QStringView(s).left(i).toDouble();
}

} // namespace

UserDefaults::UserDefaults(QObject* parent) : QObject(parent) {}

// Hands back a usable store even when the file cannot be read: load() logs the problem and the
// store starts empty. The path has to be set first, as load() works on filePath_.
std::unique_ptr<UserDefaults> UserDefaults::openFile(const QString& path) {
    auto defaults = std::make_unique<UserDefaults>();
    defaults->filePath_ = path;
    defaults->load();
    return defaults;
}

UserDefaults::~UserDefaults() {
    // Cancels the delayed save and writes what is pending while the members are still alive.
    flush();
    // Uninstalls only itself, so destroying a second store leaves the installed one in place.
    if (installed() == this) install(nullptr);
}

// An explicit file in the environment wins, then an absolute XDG_CONFIG_HOME, then .config in the
// home folder. Asking for the path also creates its folder.
QString UserDefaults::defaultFilePath() {
    QString path = qEnvironmentVariable("MUFFLIN_DEFAULTS_FILE");
    if (path.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is invalid and ignored.
        if (config.isEmpty() || QDir::isRelativePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        path = config + u'/' + QLatin1String(bundleIdentifier) + QStringLiteral("/defaults.json");
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void UserDefaults::load() {
    QFile file(filePath_);
    if (!file.exists()) {
        // A missing file is a normal first start: there is nothing to lose, so the first save may
        // create it.
        savesToFile_ = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        userDefaultsLog().error(
            QStringLiteral("Defaults file %1 could not be opened (%2); changes will not be saved")
                .arg(filePath_, file.errorString()));
        // Leaves without setting savesToFile_: the file may hold good settings, and a save would
        // replace them with a store that never saw them.
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    QString problem;
    if (parseError.error != QJsonParseError::NoError) {
        problem = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    } else if (!document.isObject()) {
        // Text such as [1, 2] parses without error, but has no keys to load.
        problem = QStringLiteral("not a JSON object");
    }
    if (problem.isEmpty()) {
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Inserted directly and not through set(), so loading posts no notice and marks
            // nothing as unsaved.
            if (auto v = fromJson(it.value())) values_.insert(it.key(), *v);
        }
        savesToFile_ = true;
        return;
    }

    // Keep the person's file: the next save would otherwise overwrite it.
    const QString aside = filePath_ + QStringLiteral(".unreadable");
    // QFile::rename() refuses an existing target, so an earlier copy is removed first and only the
    // latest unreadable file is kept.
    QFile::remove(aside);
    if (QFile::rename(filePath_, aside)) {
        userDefaultsLog().error(
            QStringLiteral("Defaults file %1 could not be read (%2); the original is kept in %3")
                .arg(filePath_, problem, aside));
        savesToFile_ = true;
    } else {
        userDefaultsLog().error(
            QStringLiteral(
                "Defaults file %1 could not be read (%2) nor moved aside; changes will not be saved")
                .arg(filePath_, problem));
    }
}

// Reads one value, first running the encoder that waits for the key, if there is one. The result
// replaces the empty placeholder in values_, so the encoder runs once however often the key is
// read. An absent key gives an invalid QVariant, which the typed readers use to tell "nothing
// saved" from "saved in the wrong form".
QVariant UserDefaults::stored(const QString& key) const {
    if (const auto pending = unencoded_.find(key); pending != unencoded_.end()) {
        const auto encode = std::move(*pending);
        // Removed before encode() runs, so an encoder that reads its own key finds the placeholder
        // instead of calling itself again.
        unencoded_.erase(pending);
        values_.insert(key, encode());
    }
    return values_.value(key);
}

QVariant UserDefaults::object(const QString& key) const {
    return stored(key);
}

QVariantMap UserDefaults::values() const {
    // Walks a copy of the keys, because stored() erases entries from unencoded_ along the way.
    for (const QString& key : unencoded_.keys())
        stored(key);
    return values_;
}

bool UserDefaults::contains(const QString& key) const {
    // Needs no encoding: setEncoded() has already put a placeholder under the key.
    return values_.contains(key);
}

QStringList UserDefaults::keys() const {
    return values_.keys();
}

// Seeds the store from the scene's "defaults" object and fails only when that entry exists but is
// not an object. The error pointer may be null.
bool UserDefaults::loadScene(const QJsonObject& scene, QString* error) {
    const QJsonValue seeds = scene.value(QLatin1String("defaults"));
    if (seeds.isUndefined()) return true;
    if (!seeds.isObject()) {
        if (error) *error = QStringLiteral("defaults: expected an object");
        return false;
    }
    const QJsonObject object = seeds.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value already present wins over the seed, so loading the same scene again does not
        // undo later changes.
        if (contains(it.key())) continue;
        // Seeds take the same route as any other change, so they are announced and, where saving
        // is on, written to the file. A null seed is skipped.
        if (auto stored = fromJson(it.value())) set(it.key(), *stored);
    }
    return true;
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    assertMainThread();
    // An invalid QVariant means "no value", so storing one removes the key.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    auto stored = normalized(value);
    if (!stored) {
        userDefaultsLog().error(QStringLiteral("Not storing %1: a value of type %2 has no stored form")
                                    .arg(key, QString::fromLatin1(value.typeName())));
        // The refusal comes before anything is touched: the previous value stays and no change is
        // announced.
        return;
    }
    // An encoder left waiting would overwrite the new value at the next read.
    unencoded_.remove(key);
    values_.insert(key, *stored);
    // The new value gets a fresh chance to be reported if it also has the wrong form.
    reportedWrongForm_.remove(key);
    changed(key);
}

void UserDefaults::remove(const QString& key) {
    assertMainThread();
    unencoded_.remove(key);
    values_.remove(key);
    reportedWrongForm_.remove(key);
    // Announced and saved even if the key was absent, since nothing here checks for it.
    changed(key);
}

void UserDefaults::setEncoded(const QString& key, std::function<QByteArray()> encode) {
    assertMainThread();
    // The key is present at once; its data waits.
    values_.insert(key, QByteArray());
    // Replaces an encoder still waiting for this key, so a burst of changes encodes only the last
    // one. The closure runs at some later read or save, so whatever it captures has to stay valid
    // until then.
    unencoded_.insert(key, std::move(encode));
    reportedWrongForm_.remove(key);
    changed(key);
}

// True when the two lists share at least one key; an empty list on either side gives false.
bool UserDefaults::namesAny(const QStringList& changed, const QStringList& keys) {
    return std::any_of(changed.begin(), changed.end(),
                       [&](const QString& key) { return keys.contains(key); });
}

void UserDefaults::noteWrongForm(const QString& key, const QString& expected) const {
    // One report per key until set(), setEncoded() or remove() clears the mark, so code that reads
    // a bad value repeatedly does not fill the log.
    if (reportedWrongForm_.contains(key)) return;
    reportedWrongForm_.insert(key);
    userDefaultsLog().error(QStringLiteral("Ignoring the saved %1: expected %2, found %3")
                                .arg(key, expected, kindName(stored(key))));
}

void UserDefaults::changed(const QString& key) {
    // Each key is listed once, in the order of its first change: setting a, b and a again before
    // the main loop runs gives one notice naming a and b.
    if (!changedKeys_.contains(key)) changedKeys_.append(key);
    if (!noticePosted_) {
        noticePosted_ = true;
        // The QPointer covers a store destroyed between the posting and the call.
        Scheduler::shared().post([self = QPointer<UserDefaults>(this)] {
            if (!self) return;
            // The flag and the list are both reset before the receivers run, so a receiver that
            // changes a setting gets a new notice of its own.
            self->noticePosted_ = false;
            emit self->didChange(std::exchange(self->changedKeys_, {}));
        });
    }
    // Without a file to write, a change is still announced but never marked as unsaved.
    if (!savesToFile_) return;
    dirty_ = true;
    // A running task is left alone and not restarted, so the delay counts from the change that
    // started it and a steady stream of changes cannot put the save off.
    if (!saveTask_.isRunning()) saveTask_ = saveLater();
}

Task UserDefaults::saveLater() {
    // The store owns this task and cancels it (flush) before it goes, so the store is alive
    // whenever the sleep completes. (The result goes through a local: g++ 12 miscompiles
    // co_await inside an if condition.)
    const bool completed = co_await sleepFor(saveDelay);
    // The order of the test matters: after a cancelled sleep the store may be gone, and completed
    // being false keeps dirty_ from being read at all.
    if (completed && dirty_) save();
}

void UserDefaults::flush() {
    // Cancelled first, so the delayed task does not write again after this save.
    saveTask_.cancel();
    // A failed save leaves dirty_ set, so a later flush tries again.
    if (dirty_ && savesToFile_) save();
}

// Writes the whole store, not just the changed keys. dirty_ is cleared only on the paths where the
// text was written in full, so after a failure the next change or flush repeats the attempt.
bool UserDefaults::save() {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QJsonObject object;
    // values() runs every waiting encoder, so the file gets the real data and not the empty
    // placeholders.
    const QVariantMap all = values();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // QSaveFile writes a temporary file beside the target and renames it over the target
    // on commit, so a crash leaves either the old file or the new one.
    QSaveFile file(filePath_);
    QString problem;
    if (file.open(QIODevice::WriteOnly)) {
        // A short write counts as a failure and skips commit(), which leaves the old file as it
        // was.
        if (file.write(text) == text.size() && file.commit()) {
            dirty_ = false;
            return true;
        }
        problem = file.errorString();
    } else if (QFile::exists(filePath_)) {
        // The folder takes no temporary file (it is read-only) while the file itself may
        // be writable: rewritten where it is, the settings are kept, at the risk of a cut
        // file should the program die in the middle (read as unreadable at the next start).
        if (saveInPlace(text, &problem)) {
            // Logged at the first in-place save only, as each later save would repeat it.
            if (!savesInPlace_)
                userDefaultsLog().notice(
                    QStringLiteral("The folder of %1 cannot hold a temporary file; saving the file in place")
                        .arg(filePath_));
            savesInPlace_ = true;
            dirty_ = false;
            return true;
        }
    } else {
        problem = file.errorString();
    }
    userDefaultsLog().error(QStringLiteral("Could not save defaults to %1: %2").arg(filePath_, problem));
    return false;
}

// Opened for reading and writing because WriteOnly alone would truncate the file at once. When 100
// bytes become 80, the write covers the first 80 and resize() removes the last 20, which would
// otherwise trail after the end of the JSON. The problem pointer is written on failure without a
// test, so it must not be null.
bool UserDefaults::saveInPlace(const QByteArray& text, QString* problem) {
    QFile file(filePath_);
    // Written over, then cut to length: the file is never empty on the way.
    if (file.open(QIODevice::ReadWrite) && file.write(text) == text.size() && file.resize(text.size()) &&
        file.flush())
        return true;
    *problem = file.errorString();
    return false;
}

// Reads strictly, as do the other typed readers below: the stored type has to match and nothing is
// converted. An absent key gives no value silently; a wrong kind gives no value and one log entry.
// A saved number 1 is therefore no value here, while boolForKey() reads it as true.
std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::Bool) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("a Boolean"));
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<double> UserDefaults::numberValue(const QString& key) const {
    const QVariant v = stored(key);
    // Both number types are accepted, because a number in the file comes back as either one.
    // Integers beyond 2^53 may be rounded by the double: 9007199254740993 reads as
    // 9007199254740992.
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Double) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("a number"));
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QString) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("a string"));
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QByteArray) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("data"));
        return std::nullopt;
    }
    return v.toByteArray();
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QDateTime) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("a date"));
        return std::nullopt;
    }
    return v.toDateTime();
}

// Checks only that the value is an array; its entries may be of any kind. The overload that takes
// a Kind filters them as well.
std::optional<QVariantList> UserDefaults::arrayValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QVariantList) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("an array"));
        return std::nullopt;
    }
    return v.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const {
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QVariantMap) {
        if (v.isValid()) noteWrongForm(key, QStringLiteral("a dictionary"));
        return std::nullopt;
    }
    return v.toMap();
}

// Keeps the entries of the wanted kind, in their order, and reports the others. For strings, ["a",
// 5, "b"] gives ["a", "b"] and a line about entry 2 of 3, a number. The stored value itself is not
// repaired; reportTable() saves a copy of it, in case the caller writes the shortened list back.
std::optional<QVariantList> UserDefaults::arrayValue(const QString& key, Kind entries) {
    const QVariant v = stored(key);
    if (!v.isValid()) return std::nullopt;
    const QString expected = QStringLiteral("an array of %1").arg(pluralKindName(entries));
    if (v.typeId() != QMetaType::QVariantList) {
        reportTable(
            key,
            {QStringLiteral("Ignoring the saved %1: expected %2, found %3").arg(key, expected, kindName(v))});
        return std::nullopt;
    }
    const QVariantList all = v.toList();
    QVariantList kept;
    QStringList damage;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (kindOf(all[i]) == entries)
            kept.append(all[i]);
        else
            damage << QStringLiteral("Dropping entry %1 of %2 from the saved %3: expected %4, found %5")
                          .arg(i + 1)
                          .arg(all.size())
                          .arg(key, kindName(entries), kindName(all[i]));
    }
    // With no damage this does nothing, so a good array costs no log entry and no copy.
    reportTable(key, damage);
    return kept;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key, Kind entries) {
    const QVariant v = stored(key);
    if (!v.isValid()) return std::nullopt;
    const QString expected = QStringLiteral("a dictionary of %1").arg(pluralKindName(entries));
    if (v.typeId() != QMetaType::QVariantMap) {
        reportTable(
            key,
            {QStringLiteral("Ignoring the saved %1: expected %2, found %3").arg(key, expected, kindName(v))});
        return std::nullopt;
    }
    // A copy, so erasing from it leaves the stored dictionary whole for reportTable() to set
    // aside.
    QVariantMap kept = v.toMap();
    QStringList damage;
    for (auto it = kept.begin(); it != kept.end();) {
        if (kindOf(it.value()) == entries) {
            ++it;
            continue;
        }
        // One arg() call fills in all the texts together, so a key that itself contains %2 is not
        // substituted a second time.
        damage << QStringLiteral("Dropping \"%1\" from the saved %2: expected %3, found %4")
                      .arg(it.key(), key, kindName(entries), kindName(it.value()));
        // erase() returns the next entry; advancing the old iterator after the erase would be
        // invalid.
        it = kept.erase(it);
    }
    reportTable(key, damage);
    return kept;
}

void UserDefaults::reportTable(const QString& key, const QStringList& damage) {
    // Shares its marks with noteWrongForm(), so a key is reported, and its original copied, once
    // until it is set or removed.
    if (damage.isEmpty() || reportedWrongForm_.contains(key)) return;
    reportedWrongForm_.insert(key);
    // The original of "sizes" goes under "sizes.unreadable", replacing any earlier copy there. It
    // is stored with set(), so the copy is announced and saved like any other setting.
    const QString aside = key + QStringLiteral(".unreadable");
    for (const QString& line : damage)
        userDefaultsLog().error(line + QStringLiteral("; the original is kept in ") + aside);
    set(aside, stored(key));
}

// Lenient reading: true counts as 1 and a string gives the number it starts with, so "12abc" is
// 12. Data, dates, arrays, dictionaries and absent keys give 0.
double UserDefaults::coercedDouble(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return leadingNumber(value.toString());
    default:
        return 0;
    }
}

bool UserDefaults::coercedBool(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString s = value.toString();
        if (s.compare(u"YES", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        // Looks at the first character only: "1x" is true, while "0", "01", "-1" and "no" are
        // false.
        return !s.isEmpty() && s[0] >= u'1' && s[0] <= u'9';
    }
    default:
        return false;
    }
}

double UserDefaults::doubleForKey(const QString& key) const {
    return coercedDouble(stored(key));
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = stored(key);
    // Returned directly, as a detour through double would round integers beyond 2^53.
    if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
    const double d = coercedDouble(v);
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast. The text "1e30" ends at the largest integer.
    if (std::isnan(d)) return 0;
    // 2^63 is the first double past the range.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    // -2^63 is itself a valid integer and an exact double, so only values below it are clamped.
    if (d < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    // The cast drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
    return qint64(d);
}

bool UserDefaults::boolForKey(const QString& key) const {
    return coercedBool(stored(key));
}

// Turns numbers into text as well as returning strings. Booleans and the remaining kinds give no
// value, without a log entry, unlike stringValue().
std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = stored(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Whole numbers in the exactly representable range read without an exponent.
        if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0) return QString::number(qint64(d));
        // Uses the fewest digits that read back as the same double, so 0.1 stays "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

} // namespace mufflin::platform
