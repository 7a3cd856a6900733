#pragma once
// Which item of a window a click lands on, and whether that is a text field: the settings
// window ends the editing of a text field when the user clicks anywhere else, and the
// typed number commits on such a click. A text field is a text input or a text edit of Qt
// Quick (the controls' text fields are text inputs). Main thread.

#include <QPointF>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace mufflin::textfields {

bool isTextField(const QObject* object);
// The frontmost, deepest visible item under a point of the window's scene; null when
// nothing is there.
QQuickItem* itemAt(QQuickWindow& window, QPointF scenePoint);
// A press at the point ends the editing of a text field: one has the keyboard focus and
// the press is not on a text field.
bool pressEndsEditing(QQuickWindow& window, QPointF scenePoint);
// Takes the keyboard focus from the text field that has it, so its editing ends.
void endEditing(QQuickWindow& window);

} // namespace mufflin::textfields
