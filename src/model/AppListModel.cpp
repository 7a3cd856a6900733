/*
 * Flattens the controller's four app lists into rows of lasting AppItem objects and filters those
 * rows into one view per group. A refresh compares the controller's lists with the current rows
 * and reports each difference as a removal, move or insertion of one row, so the group views
 * follow through the ordinary model signals. A change of one app skips that comparison and only
 * updates its object. Objects are kept by id and outlast their rows, so being known and being
 * listed are separate questions.
 */
#include "model/AppListModel.hpp"

#include "model/VolumeController.hpp"
#include "platform/MainThread.hpp"

#include <QSet>

namespace mufflin {

// ---- AppGroupFilter ------------------------------------------------------------------------

AppGroupFilter::AppGroupFilter(AppItem::Group group, QAbstractItemModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), group_(group) {
    setSourceModel(&source);
    // Makes the view test a row again when the source emits dataChanged; refresh() relies on this
    // to take an app out of one group's view and into another's.
    setDynamicSortFilter(true);
    const auto recount = [this] {
        // Rows can change places while their number stays the same, so the count is compared with
        // the last one announced.
        if (rowCount() == shownCount_) return;
        shownCount_ = rowCount();
        emit countChanged();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, recount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(this, &QAbstractItemModel::modelReset, this, recount);
    connect(this, &QAbstractItemModel::layoutChanged, this, recount);
    shownCount_ = rowCount();
}

QList<AppItem*> AppGroupFilter::items() const {
    QList<AppItem*> list;
    for (int row = 0; row < rowCount(); ++row)
        list << index(row, 0).data(AppListModel::AppRole).value<AppItem*>();
    return list;
}

bool AppGroupFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    return row.data(AppListModel::GroupRole).value<AppItem::Group>() == group_;
}

// ---- AppListModel -------------------------------------------------------------------------------

AppListModel::AppListModel(VolumeController& controller, QObject* parent)
    : QAbstractListModel(parent), controller_(controller) {
    // group() uses the enum's value as an index into this list, so the order here must match the
    // enumerators' values.
    for (const auto group :
         {AppItem::Group::Pinned, AppItem::Group::Playing, AppItem::Group::Quiet, AppItem::Group::Hidden})
        groups_ << new AppGroupFilter(group, *this, this);

    VolumeController* vc = &controller;
    // A pass over the processes sets the four groups one after the other; the list follows
    // them once they are all set. A new call or levels in force for everyone touch any app;
    // a change of one app touches its object alone.
    for (const auto signal : {&VolumeController::listRefreshed, &VolumeController::levelsReapplied,
                              &VolumeController::callChanged})
        connect(vc, signal, this, &AppListModel::refresh);
    connect(vc, &VolumeController::appChanged, this, &AppListModel::refreshApp);
    refresh();
}

// An app that left is still in byID_, so the listed flag decides. An unknown id gives null and
// adds no entry.
AppItem* AppListModel::find(const QString& id) const {
    AppItem* item = byID_.value(id);
    return item && item->isListed() ? item : nullptr;
}

AppGroupFilter* AppListModel::group(AppItem::Group group) const {
    return groups_.at(int(group));
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    AppItem* item = rows_.at(index.row());
    switch (role) {
    case AppRole:
        return QVariant::fromValue(item);
    case IDRole:
    case Qt::DisplayRole:
        return item->id();
    case GroupRole:
        return QVariant::fromValue(item->group());
    default:
        return {};
    }
}

QHash<int, QByteArray> AppListModel::roleNames() const {
    return {{AppRole, "app"}, {IDRole, "id"}, {GroupRole, "group"}};
}

AppItem::State AppListModel::stateOf(const AudioApp& app, AppItem::Group group) const {
    const VolumeController& vc = controller_;
    const auto route = vc.route(app.id);
    return {app,
            group,
            vc.effectiveLevel(app.id),
            vc.pinnedAppIDs().contains(app.id),
            route ? std::optional(route->name) : std::nullopt,
            vc.isInCall(app.id),
            vc.callIgnoredAppIDs().contains(app.id)};
}

// Keeps the app record and group the item already holds and reads only the rest from the
// controller, so it never moves a row. An id that is not listed is ignored.
void AppListModel::refreshApp(const QString& id) {
    platform::assertMainThread();
    AppItem* item = find(id);
    if (item) item->update(stateOf(item->app(), item->group()));
}

void AppListModel::refresh() {
    platform::assertMainThread();
    const VolumeController& vc = controller_;
    using Group = AppItem::Group;

    // What the controller lists now, in its order.
    QList<AppItem*> next;
    // Holds each listed app's new state and also serves as the test for whether an item is still
    // listed.
    QHash<AppItem*, AppItem::State> states;
    const std::pair<const QList<AudioApp>*, Group> lists[] = {{&vc.pinnedApps(), Group::Pinned},
                                                              {&vc.playingApps(), Group::Playing},
                                                              {&vc.silentApps(), Group::Quiet},
                                                              {&vc.hiddenApps(), Group::Hidden}};
    for (const auto& [apps, group] : lists) {
        for (const AudioApp& app : *apps) {
            // The reference points into the hash: a new id gets a null entry that the next line
            // fills, and an app that returns finds its old object.
            AppItem*& item = byID_[app.id];
            if (!item) item = new AppItem(controller_, app.id, this);
            if (states.contains(item)) continue; // an id listed twice keeps its first place
            states.insert(item, stateOf(app, group));
            next << item;
        }
    }

    // Taken before any row goes: when one app leaves and another comes, the count ends where it
    // began and only arrangementChanged is emitted.
    const int countBefore = count();
    bool arranged = false;
    // Apps that went: their rows go, their objects stay unlisted.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        // Going from the last row up, a removal shifts only rows already visited.
        AppItem* item = rows_.at(row);
        if (states.contains(item)) continue;
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
        item->setListed(false);
        arranged = true;
    }
    // Apps that stay move to their new place; apps that came are inserted with their state.
    QList<AppItem*> stayed;
    for (int row = 0; row < next.size(); ++row) {
        AppItem* item = next.at(row);
        // Rows before this one already match next. With rows A B C and next C A D, B has been
        // removed above; C then moves from 1 to 0, A is in place at 1, and D is inserted at 2.
        if (row < rows_.size() && rows_.at(row) == item) {
            stayed << item;
            continue;
        }
        arranged = true;
        // The item is not at this row, so a hit lies further down and the move goes upwards. Only
        // then is Qt's destination row the same as the final index that QList::move takes.
        if (const int from = int(rows_.indexOf(item, row)); from >= 0) {
            beginMoveRows({}, from, from, {}, row);
            rows_.move(from, row);
            endMoveRows();
            stayed << item;
        } else {
            // The state must be set before the insertion is announced, because the group views
            // read the group as the row arrives and a returning object still holds its old one.
            item->update(states.value(item));
            beginInsertRows({}, row, row);
            rows_.insert(row, item);
            endInsertRows();
            item->setListed(true);
        }
    }
    // The apps that stayed take their new state; a new group is news for the group views.
    for (AppItem* item : stayed) {
        const Group before = item->group();
        item->update(states.value(item));
        if (item->group() == before) continue;
        const QModelIndex index = this->index(int(rows_.indexOf(item)));
        // Only the group role can differ for a row that stayed, since its object and id are the
        // same.
        emit dataChanged(index, index, {GroupRole});
        arranged = true;
    }
    if (count() != countBefore) emit countChanged();
    if (arranged) emit arrangementChanged();
}

// Defined here, beside the list it makes, so that the controller's own files need not know it.
AppListModel* VolumeController::apps() {
    // The new list becomes a direct child of the controller, so later calls find it here and it is
    // destroyed with the controller.
    if (auto* list = findChild<AppListModel*>(QString(), Qt::FindDirectChildrenOnly)) return list;
    return new AppListModel(*this, this);
}

} // namespace mufflin
