#pragma once
// SavedData: how saved collections ("appVolumes", "appOutputs", "presets", the outputs in
// "outputProfiles") are read back without letting one damaged entry cost the rest, or an
// unreadable value stop start-up. A collection decodes entry by entry (Lossy); what does
// not decode is dropped, logged in category "SavedData", and the stored bytes are kept
// unchanged under the key followed by ".unreadable" for the user and for support.
//
// The decode step takes bytes and touches nothing else, so it can be fed anything; the
// load step reads the store it is given and reports. Stateless; main thread (decoding
// alone is usable from any thread).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace mufflin {

namespace platform {
class UserDefaults;
}

class SavedData {
public:
    SavedData() = delete;

    // One entry that may not decode: its failure becomes an empty value.
    template <class T> struct Lossy {
        std::optional<T> value;
        static Lossy decode(const QJsonValue& json) { return Lossy{T::fromJson(json)}; }
    };

    // A decoded collection and the damage met on the way.
    template <class C> struct Decoded {
        C value{};
        bool readable = true;  // false: the whole value could not be read; value is empty
        qsizetype dropped = 0; // entries that did not decode
    };

    // A JSON object from key to entry; not JSON, or another top level, is unreadable.
    template <class T> static Decoded<QMap<QString, T>> decodeDictionary(const QByteArray& data) {
        Decoded<QMap<QString, T>> result;
        const auto document = parse(data);
        if (!document || !document->isObject()) {
            result.readable = false;
            return result;
        }
        const QJsonObject object = document->object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto entry = Lossy<T>::decode(it.value());
            if (entry.value)
                result.value.insert(it.key(), std::move(*entry.value));
            else
                ++result.dropped;
        }
        return result;
    }

    // A JSON array of entries, kept in stored order.
    template <class T> static Decoded<QList<T>> decodeArray(const QByteArray& data) {
        Decoded<QList<T>> result;
        const auto document = parse(data);
        if (!document || !document->isArray()) {
            result.readable = false;
            return result;
        }
        for (const QJsonValue& element : document->array()) {
            auto entry = Lossy<T>::decode(element);
            if (entry.value)
                result.value.append(std::move(*entry.value));
            else
                ++result.dropped;
        }
        return result;
    }

    // The load pattern: a key that is absent or holds no data is an empty collection and
    // nothing is reported; damage is reported; the stored value is never rewritten here
    // (the owner's next save writes only what was kept).
    template <class T>
    static QMap<QString, T> loadDictionary(platform::UserDefaults& store, const QString& key) {
        const auto data = storedData(store, key);
        if (!data) return {};
        auto decoded = decodeDictionary<T>(*data);
        report(store, *data, key, decoded);
        return std::move(decoded.value);
    }

    template <class T> static QList<T> loadArray(platform::UserDefaults& store, const QString& key) {
        const auto data = storedData(store, key);
        if (!data) return {};
        auto decoded = decodeArray<T>(*data);
        report(store, *data, key, decoded);
        return std::move(decoded.value);
    }

    template <class T> static QByteArray encodeDictionary(const QMap<QString, T>& map) {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), it.value().toJson());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    template <class T> static QByteArray encodeArray(const QList<T>& list) {
        QJsonArray array;
        for (const T& element : list)
            array.append(element.toJson());
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

    // Logs the damage at error level and keeps data under key + ".unreadable", replacing
    // an earlier copy. dropped: none when the whole value could not be read, else the number
    // of entries dropped.
    static void reportUnreadable(platform::UserDefaults& store, const QByteArray& data, const QString& key,
                                 std::optional<qsizetype> dropped);

    // The bytes stored under key, when it holds data.
    static std::optional<QByteArray> storedData(const platform::UserDefaults& store, const QString& key);
    // JSON text to a document; none when it is not JSON.
    static std::optional<QJsonDocument> parse(const QByteArray& data);

    template <class C>
    static void report(platform::UserDefaults& store, const QByteArray& data, const QString& key,
                       const Decoded<C>& decoded) {
        if (!decoded.readable)
            reportUnreadable(store, data, key, std::nullopt);
        else if (decoded.dropped > 0)
            reportUnreadable(store, data, key, decoded.dropped);
    }
};

} // namespace mufflin
