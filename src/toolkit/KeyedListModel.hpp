#pragma once
// KeyedListModel: a list the panel's views animate (cards, quiet apps), each row an item
// (a record the views read) under a key that names it across updates (an app id, an output
// device id). update() brings the rows in line with a new list through real removals,
// moves and insertions, then tells of rows whose item changed, so a view's transitions run
// for exactly the rows that came, went or moved, and a row that stays keeps its delegate.
// Roles: "key" and "item". Main thread.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists come from their presenters")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row {
        QString key;
        QVariant item;
        bool operator==(const Row&) const = default;
    };
    enum Role { KeyRole = Qt::UserRole + 1, ItemRole };

    explicit KeyedListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Keys must be unique; a repeated key keeps its first row.
    void update(QList<Row> rows);

    const QList<Row>& rows() const { return rows_; }
    int count() const { return int(rows_.size()); }
    QStringList keys() const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> rows_;
};

} // namespace mufflin
