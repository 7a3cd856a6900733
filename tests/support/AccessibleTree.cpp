/*
 * Flattens a window's accessibility tree into a list that the queries, the fault check and the
 * dump then work on. The constructor walks the tree once, adding each element before its children,
 * so list order is reading order and a parent's index is lower than its children's. The list is a
 * snapshot: after the window changes, a new AccessibleTree is needed. Pressing does not use it but
 * searches the live tree afresh.
 */
#include "support/AccessibleTree.hpp"

#include <QMetaEnum>
#include <QWindow>

namespace mufflin::test {

namespace {

// Roles that hold other elements; an element of any other role reads as one.
bool isContainer(QAccessible::Role role) {
    return role == QAccessible::Window || role == QAccessible::Client || role == QAccessible::Pane ||
           role == QAccessible::Grouping || role == QAccessible::Dialog;
}

QString describe(const AccessibleElement& element) {
    return AccessibleTree::roleName(element.role) + QStringLiteral(" \"") + element.name + QLatin1Char('"');
}

QAccessibleInterface* findShown(QAccessibleInterface* element, QAccessible::Role role, const QString& name) {
    // A hidden element ends the search of its whole branch, so nothing inside it can be pressed
    // even if it does not report itself as invisible.
    if (!element || !element->isValid() || element->state().invisible) return nullptr;
    if (element->role() == role && element->text(QAccessible::Name) == name) return element;
    for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface* found = findShown(element->child(i), role, name)) return found;
    return nullptr;
}

} // namespace

void AccessibleTree::activate() {
    QAccessible::setActive(true);
}

void AccessibleTree::deactivate() {
    QAccessible::setActive(false);
}

AccessibleTree::AccessibleTree(QWindow& window) {
    read(QAccessible::queryAccessibleInterface(&window), 0, -1);
}

bool AccessibleTree::press(QWindow& window, QAccessible::Role role, const QString& name) {
    QAccessibleInterface* element = findShown(QAccessible::queryAccessibleInterface(&window), role, name);
    QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
    // doAction() returns nothing, so the action is looked for beforehand; true means that it was
    // requested, not that it had an effect.
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

void AccessibleTree::read(QAccessibleInterface* element, int depth, int parent) {
    // An invalid element is dropped with all its children, and a window without an interface
    // leaves the list empty.
    if (!element || !element->isValid()) return;
    // This local hides the method of the same name, hence this->read in the recursion below.
    AccessibleElement read;
    read.role = element->role();
    read.name = element->text(QAccessible::Name);
    read.description = element->text(QAccessible::Description);
    read.value = element->text(QAccessible::Value);
    // The parent's entry already includes what it inherited, so looking one level up covers all
    // ancestors.
    read.invisible = element->state().invisible || (parent >= 0 && elements_[parent].invisible);
    read.depth = depth;
    read.parent = parent;
    // Children get an index, not a reference, because appending to the list may move its elements.
    const int index = int(elements_.size());
    elements_ << read;
    for (int i = 0; i < element->childCount(); ++i)
        this->read(element->child(i), depth + 1, index);
}

QStringList AccessibleTree::names(QAccessible::Role role) const {
    QStringList found;
    for (const AccessibleElement& element : elements_)
        if (element.role == role && !element.invisible) found << element.name;
    return found;
}

bool AccessibleTree::has(QAccessible::Role role, const QString& name) const {
    return names(role).contains(name);
}

QStringList AccessibleTree::faults() const {
    QStringList found;
    for (const AccessibleElement& element : elements_) {
        // The window itself is skipped as an element, but its role is still checked as the parent
        // of others.
        if (element.invisible || element.parent < 0) continue;
        if (element.name.trimmed().isEmpty()) found << describe(element) + QStringLiteral(" has no name");
        const AccessibleElement& parent = elements_[element.parent];
        // Reported once per shown child, so a slider with two shown children gives two lines.
        if (!isContainer(parent.role))
            found << describe(parent) + QStringLiteral(" holds ") + describe(element);
    }
    return found;
}

QString AccessibleTree::roleName(QAccessible::Role role) {
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    // A role without an enum key is shown in hexadecimal: 1025 reads "401".
    return key ? QString::fromLatin1(key) : QString::number(role, 16);
}

std::string AccessibleTree::dump() const {
    QString text;
    // Hidden elements are kept here, marked as such, whereas names() leaves them out.
    for (const AccessibleElement& element : elements_) {
        text += QString(element.depth * 2, QLatin1Char(' ')) + describe(element);
        if (!element.description.isEmpty())
            text += QStringLiteral(" description \"") + element.description + '"';
        if (!element.value.isEmpty()) text += QStringLiteral(" value \"") + element.value + '"';
        if (element.invisible) text += QStringLiteral(" (hidden)");
        text += QLatin1Char('\n');
    }
    return text.toStdString();
}

} // namespace mufflin::test
