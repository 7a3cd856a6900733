#pragma once
// UserDefaults: the user's preferences and saved data, a typed key-value store.
//
// Values are QVariants of these kinds only: bool, qint64 (integers), double (reals),
// QString, QByteArray (data), QDateTime (dates), QVariantList (arrays) and QVariantMap
// (dictionaries), where arrays and dictionaries hold the same kinds. set() brings other
// integer and real types, QStringList and QVariantHash to these kinds and refuses anything
// else (logged in category "Defaults").
//
// Two ways of reading, because the stored-preference readers rely on both:
//   - typed reads (boolValue, numberValue, ...): a value counts only when it is stored as
//     that kind; a Boolean is not a number. A value of another kind is ignored, and said
//     so in the log (once, until the key is written again), so a hand edit in the wrong
//     form does not go unnoticed;
//   - coercing reads (doubleForKey, integerForKey, boolForKey, stringForKey): the store's
//     own conversion of whatever is stored; see each function.
// Reads see writes at once. Writes (set or remove) are announced by didChange(keys) through
// the Scheduler, so it arrives queued on the main loop, never inside a write: one notice
// for all the writes made before it is delivered, naming each key written once, in the
// order first written. A reader follows only its own keys (observe()), so a slider drag
// that writes the app levels wakes nobody who does not read them.
//
// A collection written many times in a row (the app levels, during a drag) can be stored
// as the encoder of its data (setEncoded): it is encoded when it is first read or saved,
// not at every write.
//
// A store is in memory, or backed by a JSON file (openFile) that a person can read and
// edit: one object from key to value, Booleans, numbers, strings, arrays and dictionaries as
// themselves, a date as {"$date": "<ISO 8601>"}, data that holds the compact text of a JSON
// object or array (the saved collections) as that JSON, {"$json": <object or array>}, and
// any other data as {"$data": "<base64>"}. Writes
// reach the file coalesced, saveDelay after the first write of a burst, atomically (a
// temporary file renamed over the old one), or in place when the folder cannot hold the
// temporary file but the file is writable (logged once); flush() and the destructor write
// what is pending. A file that cannot be read never stops start-up: it is moved aside to
// "<file>.unreadable", the failure is logged, and the store starts empty.
//
// main opens the file-backed standard store and installs it; the test platform installs an
// in-memory one. Every write asserts the main thread. The installed Scheduler must outlive the store.

#include "platform/Installed.hpp"
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace mufflin::platform {

class UserDefaults final : public QObject, public Installed<UserDefaults> {
    Q_OBJECT

public:
    // How long after the first write of a burst the file is written.
    static constexpr Seconds saveDelay = 0.5;

    // An in-memory store.
    explicit UserDefaults(QObject* parent = nullptr);
    // A store backed by the file at path, loaded now (a missing file is an empty store).
    static std::unique_ptr<UserDefaults> openFile(const QString& path);
    ~UserDefaults() override;

    // MUFFLIN_DEFAULTS_FILE when set and not empty, else
    // $XDG_CONFIG_HOME (or ~/.config)/app.mufflin.Mufflin/defaults.json; creates the folder.
    static QString defaultFilePath();

    // The installed standard store.
    static UserDefaults& standard() { return shared(); }

    // The backing file, empty for an in-memory store.
    QString filePath() const { return filePath_; }

    // The stored value, or an invalid QVariant when the key is absent.
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;
    QVariantMap values() const;

    // Stores value under key; an invalid QVariant removes the key.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Stores the data `encode` makes, made when the key is first read or the store saves. A
    // later write of the key drops it unmade. `encode` must own what it encodes (capture it
    // by value): it may run after its writer is gone.
    void setEncoded(const QString& key, std::function<QByteArray()> encode);

    // Calls `reader` on the main thread after every change notice that names any of `keys`,
    // as long as `context` lives.
    template <class Reader>
    QMetaObject::Connection observe(const QObject* context, QStringList keys, Reader reader) {
        return connect(this, &UserDefaults::didChange, context,
                       [keys = std::move(keys), reader = std::move(reader)](const QStringList& changed) {
                           if (namesAny(changed, keys)) reader();
                       });
    }
    // Whether a change notice's keys include any of `keys`.
    static bool namesAny(const QStringList& changed, const QStringList& keys);

    // Typed reads: a value only when stored as that kind.
    std::optional<bool> boolValue(const QString& key) const;
    // An integer or a real; never a Boolean.
    std::optional<double> numberValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    std::optional<QVariantList> arrayValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    // The kinds a stored value comes in, for reading the entries of a table.
    enum class Kind { Boolean, Number, String, Data, Date, Array, Dictionary };

    // A table read entry by entry: the array (dictionary) under key with its entries of
    // kind `entries` only. An entry of another kind is dropped alone, named in the log; a
    // value that is no array (dictionary) at all reads as none. Either way the stored value
    // is kept as it is under key + ".unreadable" (replacing an earlier copy), so the
    // reader's next write of key, which holds only what was kept, loses nothing of the
    // user's. Damage is logged and kept aside once until the key is written again; keeping
    // it writes the store, so these reads belong to the main thread.
    std::optional<QVariantList> arrayValue(const QString& key, Kind entries);
    std::optional<QVariantMap> dictionaryValue(const QString& key, Kind entries);

    // Coercing reads. A number as it is; a string as the decimal number it starts with
    // ("12.5kg" is 12.5, leading spaces are not skipped), or 0; a Boolean as 1 or 0;
    // anything else, or nothing, 0.
    double doubleForKey(const QString& key) const;
    // As doubleForKey, truncated toward zero; integers are read exactly.
    qint64 integerForKey(const QString& key) const;
    // A Boolean as it is; a number is true when non-zero; a string is true when it is "YES"
    // or "true" in any case or starts with a digit 1-9; anything else false.
    bool boolForKey(const QString& key) const;
    // A string as it is; a number as its decimal text (an integral value has no ".0");
    // anything else none.
    std::optional<QString> stringForKey(const QString& key) const;

    // A scene's "defaults" (resources/scenes/README.md): what the user of the simulated
    // machine saved before. Each value whose key the store does not hold yet is stored, read
    // as in the file.
    // A "defaults" that is not an object changes nothing and leaves the reason in *error.
    bool loadScene(const QJsonObject& scene, QString* error = nullptr);

    // Writes pending changes to the file now. Nothing to do for an in-memory store.
    void flush();

    // The conversions behind doubleForKey and boolForKey, for any stored value.
    static double coercedDouble(const QVariant& value);
    static bool coercedBool(const QVariant& value);

signals:
    void didChange(const QStringList& keys);

private:
    void load();
    void changed(const QString& key);
    // The stored value, made first when it waits for its encoder.
    QVariant stored(const QString& key) const;
    Task saveLater();
    // Logs, once until the key is written again, that the value under key is not of the
    // form its reader expects ("data", "a number", ...) and is ignored.
    void noteWrongForm(const QString& key, const QString& expected) const;
    // The damage a table read met, once until the key is written again: each line logged,
    // and the stored value kept aside.
    void reportTable(const QString& key, const QStringList& damage);
    bool save();
    bool saveInPlace(const QByteArray& text, QString* problem);

    QString filePath_;
    // Reads make the values that wait for their encoder, hence mutable.
    mutable QVariantMap values_;
    mutable QHash<QString, std::function<QByteArray()>> unencoded_;
    // The keys written since the last change notice, in order, and whether it is posted.
    QStringList changedKeys_;
    bool noticePosted_ = false;
    bool dirty_ = false;
    // Keys whose wrong form has been logged since they were last written.
    mutable QSet<QString> reportedWrongForm_;
    // Off when the file could not be read nor moved aside: saving would overwrite it.
    bool savesToFile_ = false;
    // Whether a save has had to write the file in place (said once).
    bool savesInPlace_ = false;
    Task saveTask_;
};

using ScopedUserDefaults = ScopedInstall<UserDefaults>;

} // namespace mufflin::platform
