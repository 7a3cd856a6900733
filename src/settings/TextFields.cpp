#include "settings/TextFields.hpp"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace mufflin::textfields {
namespace {

QQuickItem* deepestAt(QQuickItem* item, QPointF scenePoint) {
    if (!item->isVisible() || item->opacity() <= 0) return nullptr;
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (item->clip() && !inside) return nullptr;
    // Frontmost first: higher z, and among equals the later child.
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem* found = deepestAt(*it, scenePoint)) return found;
    return inside ? item : nullptr;
}

} // namespace

bool isTextField(const QObject* object) {
    return object && (object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit"));
}

QQuickItem* itemAt(QQuickWindow& window, QPointF scenePoint) {
    return window.contentItem() ? deepestAt(window.contentItem(), scenePoint) : nullptr;
}

bool pressEndsEditing(QQuickWindow& window, QPointF scenePoint) {
    if (!isTextField(window.activeFocusItem())) return false;
    return !isTextField(itemAt(window, scenePoint));
}

void endEditing(QQuickWindow& window) {
    // Focus taken from an item goes to its focus scope; a scope that is itself a text
    // field (or keeps one focused) is let go of in turn.
    for (int guard = 0; guard < 16; ++guard) {
        QQuickItem* focused = window.activeFocusItem();
        if (!isTextField(focused)) return;
        focused->setFocus(false);
    }
}

} // namespace mufflin::textfields
