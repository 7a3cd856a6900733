/*
 * Holds the parts of loading that do not depend on the entry type: fetching the bytes, parsing the
 * JSON and recording damage. The load templates call storedData, then parse through the decoder,
 * and reach reportUnreadable only when something was lost.
 */
#include "model/SavedData.hpp"

#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

namespace {
const platform::Logger& savedDataLog() {
    static const platform::Logger log(QStringLiteral("SavedData"));
    return log;
}
} // namespace

void SavedData::reportUnreadable(platform::UserDefaults& store, const QByteArray& data, const QString& key,
                                 std::optional<qsizetype> dropped) {
    if (dropped) {
        // Plural for one too, so the line reads the same for every count.
        savedDataLog().error(
            QStringLiteral("%1 saved entries in %2 could not be read and were dropped; the original "
                           "is kept in %2.unreadable")
                .arg(*dropped)
                .arg(key));
    } else {
        savedDataLog().error(
            QStringLiteral("Saved %1 could not be read; the original is kept in %1.unreadable").arg(key));
    }
    // Goes to a key of its own, so the damaged value also stays under key until its owner next
    // saves.
    store.set(key + QStringLiteral(".unreadable"), data);
}

std::optional<QByteArray> SavedData::storedData(const platform::UserDefaults& store, const QString& key) {
    return store.dataValue(key);
}

std::optional<QJsonDocument> SavedData::parse(const QByteArray& data) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // fromJson reports failure through error, which becomes an empty result for the decoders to
    // mark as unreadable.
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return document;
}

} // namespace mufflin
