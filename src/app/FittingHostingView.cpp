/*
 * Keeps the root item at its implicit size: a change resizes the root at once, while the signal
 * waits for a posted task.
 */
#include "app/FittingHostingView.hpp"

#include "platform/Scheduler.hpp"

namespace mufflin {

FittingHostingView::FittingHostingView(QQuickItem* holder, QQuickItem* root, QObject* parent)
    : QObject(parent), root_(root) {
    // Without a root nothing is connected, and fittingSize returns an invalid QSizeF.
    if (!root) return;
    // The holder owns it too, so it goes with the panel and before the panel's engine.
    root->setParent(holder);
    root->setParentItem(holder);
    root->setSize(QSizeF(root->implicitWidth(), root->implicitHeight()));
    connect(root, &QQuickItem::implicitWidthChanged, this, &FittingHostingView::sizeChanged);
    connect(root, &QQuickItem::implicitHeightChanged, this, &FittingHostingView::sizeChanged);
}

QSizeF FittingHostingView::fittingSize() const {
    if (!root_) return {};
    return {root_->implicitWidth(), root_->implicitHeight()};
}

void FittingHostingView::sizeChanged() {
    if (root_) root_->setSize(fittingSize());
    // A change of both width and height posts two tasks, so listeners may hear twice about one
    // final size.
    platform::Scheduler::shared().post([self = QPointer<FittingHostingView>(this)] {
        if (self) emit self->fittingSizeChanged();
    });
}

} // namespace mufflin
