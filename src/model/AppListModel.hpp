#pragma once
// AppListModel: the listed apps as a list model of AppItem objects, in the volume model's order
// (pinned, playing, quiet, hidden), with a filtered view per group in that same order. It
// owns one AppItem per app id: a refresh updates the objects in place, moves the rows of
// apps that changed place and inserts or removes only the apps that came or went, so a view
// keeps its delegates and their bindings. Roles: "app" (the AppItem), "id" and "group".
//
// Built on VolumeController's public state and signals; made on first use as a child of the
// controller (VolumeController::apps()). A pass over the processes, a call and the levels in
// force applied anew (the presets, the output profiles) refresh the whole list; a change of
// one app through the controller updates that app's object alone. Main thread.

#include "model/AppItem.hpp"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

namespace mufflin {

class VolumeController;

// One group of the list, in the list's order. Follows apps as they move between groups.
class AppGroupFilter : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    AppGroupFilter(AppItem::Group group, QAbstractItemModel& source, QObject* parent = nullptr);

    AppItem::Group group() const { return group_; }
    int count() const { return rowCount(); }
    // The group's apps, in order.
    QList<AppItem*> items() const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    AppItem::Group group_;
    int shownCount_ = 0;
};

class AppListModel : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(mufflin::AppGroupFilter* pinned READ pinned CONSTANT)
    Q_PROPERTY(mufflin::AppGroupFilter* playing READ playing CONSTANT)
    Q_PROPERTY(mufflin::AppGroupFilter* quiet READ quiet CONSTANT)
    Q_PROPERTY(mufflin::AppGroupFilter* hidden READ hidden CONSTANT)

public:
    enum Role { AppRole = Qt::UserRole + 1, IDRole, GroupRole };

    // Reads the controller's apps at once and follows its changes; the controller outlives
    // the list.
    explicit AppListModel(VolumeController& controller, QObject* parent = nullptr);

    int count() const { return int(rows_.size()); }
    // The listed apps, in order.
    const QList<AppItem*>& items() const { return rows_; }
    // The listed app with this id; null when it is not listed.
    Q_INVOKABLE mufflin::AppItem* find(const QString& id) const;
    AppGroupFilter* group(AppItem::Group group) const;
    AppGroupFilter* pinned() const { return group(AppItem::Group::Pinned); }
    AppGroupFilter* playing() const { return group(AppItem::Group::Playing); }
    AppGroupFilter* quiet() const { return group(AppItem::Group::Quiet); }
    AppGroupFilter* hidden() const { return group(AppItem::Group::Hidden); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the controller again.
    void refresh();
    // Reads one listed app's state again.
    void refreshApp(const QString& id);

signals:
    void countChanged();
    // After a refresh that changed which apps are listed, their order or their groups.
    void arrangementChanged();

private:
    AppItem::State stateOf(const AudioApp& app, AppItem::Group group) const;

    VolumeController& controller_;
    // The listed apps in order, and every app ever listed by id: an app that leaves keeps
    // its object, unlisted, for the delegates still showing it and for its return.
    QList<AppItem*> rows_;
    QHash<QString, AppItem*> byID_;
    QList<AppGroupFilter*> groups_;
};

} // namespace mufflin
