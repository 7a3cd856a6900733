/*
 * Holds keyed rows for views and turns a new list into single-row changes. update drops repeated
 * keys, removes rows that went, moves the remaining ones into their new relative order, then
 * inserts new rows and announces changed items; each pass relies on the ones before it.
 */
#include "toolkit/KeyedListModel.hpp"

#include <QSet>

namespace mufflin {

QStringList KeyedListModel::keys() const {
    QStringList list;
    for (const Row& row : rows_)
        list << row.key;
    return list;
}

void KeyedListModel::update(QList<Row> rows) {
    const int before = count();
    {
        // A repeated key would send the search in the move pass past the end of rows_, since its
        // one row is already placed.
        QSet<QString> seen;
        QList<Row> unique;
        for (Row& row : rows)
            if (!seen.contains(row.key)) {
                seen.insert(row.key);
                unique << std::move(row);
            }
        rows = std::move(unique);
    }
    QSet<QString> wanted;
    for (const Row& row : rows)
        wanted.insert(row.key);

    // Rows that go, from the back so the indexes ahead stay true.
    for (int i = count() - 1; i >= 0; --i)
        if (!wanted.contains(rows_[i].key)) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }

    // Rows that stay, into their new order: each in turn is moved up to its place.
    QSet<QString> kept;
    for (const Row& row : rows_)
        kept.insert(row.key);
    int place = 0;
    for (const Row& row : rows) {
        if (!kept.contains(row.key)) continue;
        int at = place;
        // Ends within the list, because the key is known to be kept and the rows before place are
        // settled. From A, B, C to C, A, B, C moves from 2 to 0 and the others already fit.
        while (rows_[at].key != row.key)
            ++at;
        if (at != place) {
            beginMoveRows({}, at, at, {}, place);
            rows_.move(at, place);
            endMoveRows();
        }
        ++place;
    }

    // Rows that come, at their places; then the items that changed.
    for (int i = 0; i < rows.size(); ++i) {
        // A mismatch can only mean a new key, as the kept rows are in order: with A, C becoming A,
        // B, C, B goes in at 1 and C then matches at 2.
        if (i < count() && rows_[i].key == rows[i].key) {
            if (rows_[i].item != rows[i].item) {
                rows_[i].item = rows[i].item;
                emit dataChanged(index(i), index(i), {ItemRole});
            }
            continue;
        }
        beginInsertRows({}, i, i);
        rows_.insert(i, rows[i]);
        endInsertRows();
    }
    if (count() != before) emit countChanged();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case KeyRole:
        return row.key;
    case ItemRole:
        return row.item;
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    return {{KeyRole, "key"}, {ItemRole, "item"}};
}

} // namespace mufflin
