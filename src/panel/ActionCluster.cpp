/*
 * Expands the row at once and folds it after a delay: one cancellable coroutine carries the wait,
 * and hoverChanged replaces it.
 */
#include "panel/ActionCluster.hpp"

#include <QPointer>

namespace mufflin {

ActionClusterFold::ActionClusterFold(QObject* parent) : QObject(parent) {}

void ActionClusterFold::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    emit expandedChanged();
}

void ActionClusterFold::hoverChanged(bool inside) {
    // Whatever comes next, a fold that waits is older than this report.
    folding_.cancel();
    if (inside) {
        setExpanded(true);
        return;
    }
    folding_ = scheduleFold();
}

Task ActionClusterFold::scheduleFold() {
    QPointer<ActionClusterFold> self(this);
    const bool slept = co_await sleepFor(foldDelay);
    if (!slept || !self) co_return;
    // Lets go of this very coroutine before expandedChanged runs its handlers, so a hoverChanged
    // called from one has no fold here to cancel.
    self->folding_.detach();
    self->setExpanded(false);
}

} // namespace mufflin
