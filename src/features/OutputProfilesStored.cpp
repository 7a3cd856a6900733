// The stored form of the output profiles and the re-keying of stored outputs on load.
#include "features/OutputProfiles.hpp"

#include "model/SavedData.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace mufflin {

QByteArray OutputProfiles::Stored::encode() const {
    QJsonArray list;
    for (const KnownOutput& output : outputs)
        list.append(output.toJson());
    const QJsonObject o{{QStringLiteral("global"), global.toJson()}, {QStringLiteral("outputs"), list}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<OutputProfiles::Stored> OutputProfiles::Stored::decode(const QByteArray& data) {
    const auto document = SavedData::parse(data);
    if (!document || !document->isObject()) return std::nullopt;
    const QJsonObject o = document->object();
    const auto global = SoundSettings::fromJson(o.value(QLatin1String("global")));
    if (!global) return std::nullopt;
    const QJsonValue outputs = o.value(QLatin1String("outputs"));
    if (!outputs.isArray()) return std::nullopt;

    // Outputs decode separately, so one bad element costs only itself: of three elements with the
    // second unreadable, the first and third are kept in order and unreadableOutputs is 1.
    Stored stored;
    stored.global = *global;
    for (const QJsonValue& element : outputs.toArray()) {
        auto output = SavedData::Lossy<KnownOutput>::decode(element);
        if (output.value)
            stored.outputs.append(std::move(*output.value));
        else
            ++stored.unreadableOutputs;
    }
    return stored;
}

QString OutputProfiles::stableStoredKey(const QString& key) {
    // A key with a data source is "UID#n": stabilise the UID alone, as live keys are formed.
    const qsizetype hash = key.lastIndexOf(u'#');
    // Without a '#', hash is -1 and source spans the whole key, so hasSource must also test hash;
    // otherwise an all-digit key would pass as a data source.
    const QStringView source = QStringView(key).mid(hash + 1);
    const bool hasSource =
        hash >= 0 && !source.isEmpty() &&
        std::all_of(source.begin(), source.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!hasSource) return stableDeviceKey(key);
    // The tail keeps its '#': "ab#12" becomes the stable form of "ab" followed by "#12". "ab#" and
    // "ab#x" have no numeric source and are stabilised whole.
    return stableDeviceKey(key.left(hash)) + key.mid(hash);
}

QList<KnownOutput> OutputProfiles::mergeStableKeys(const QList<KnownOutput>& stored) {
    QList<KnownOutput> result;
    for (const KnownOutput& output : stored) {
        const QString key = stableStoredKey(output.id);
        auto first =
            std::find_if(result.begin(), result.end(), [&](const KnownOutput& o) { return o.id == key; });
        if (first == result.end()) {
            KnownOutput rekeyed = output;
            rekeyed.id = key;
            // Appended at first sight of a key, so the stored order is kept.
            result.append(rekeyed);
        } else if (!first->own && output.own) {
            // Only own is taken over; the rest of the later output is dropped. If three share a
            // key and only the last two have own settings, the second's are kept.
            first->own = output.own;
        }
    }
    return result;
}

} // namespace mufflin
