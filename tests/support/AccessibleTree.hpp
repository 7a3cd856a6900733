#pragma once
// AccessibleTree: what a screen reader is told of a window, read through the same
// QAccessibleInterface tree the desktop's accessibility bridge reads: each element's role,
// name, description and value, in reading order, and whether it is on screen. activate()
// turns Qt's accessibility on for the process first, as a running reader does. Main thread.

#include "support/QtPrinting.hpp"

#include <QAccessible>
#include <QList>
#include <QString>

#include <string>

class QWindow;

namespace mufflin::test {

struct AccessibleElement {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
    // Hidden, fully transparent, or inside such an element: a reader skips it.
    bool invisible = false;
    int depth = 0;
    // The index of the element it is in; -1 for the window.
    int parent = -1;
};

class AccessibleTree {
public:
    // Turns accessibility on, or off again, for the whole process.
    static void activate();
    static void deactivate();

    // Reads the window's elements as they are now.
    explicit AccessibleTree(QWindow& window);
    // Presses the first shown element of the role and name through its press action, as a
    // reader does; false when there is none or it has no such action.
    static bool press(QWindow& window, QAccessible::Role role, const QString& name);

    // The names of the shown elements of a role, in reading order.
    QStringList names(QAccessible::Role role) const;
    // Whether a shown element has this role and name.
    bool has(QAccessible::Role role, const QString& name) const;
    // What a reader would stumble on, one line each: a shown element without a name, and
    // an element other than a container with shown elements inside it (a button that
    // reads its own title twice, a slider inside a tile).
    QStringList faults() const;
    // One line per element, indented by depth, for failure messages.
    std::string dump() const;

    static QString roleName(QAccessible::Role role);

private:
    void read(QAccessibleInterface* element, int depth, int parent);
    QList<AccessibleElement> elements_;
};

} // namespace mufflin::test
