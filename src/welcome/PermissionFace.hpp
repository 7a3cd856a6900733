#pragma once
// PermissionFace: what the welcome window's permission step shows. Allow offers "Allow…",
// Asking a spinner while the system asks, Allowed the tick, and Missing "Check Again". In
// the view's module, so the view compares against the names; WelcomePresenter gives one.
// Main thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mufflin::permissionface {
Q_NAMESPACE
QML_NAMED_ELEMENT(PermissionFace)

enum class Face { Allow, Asking, Allowed, Missing };
Q_ENUM_NS(Face)

} // namespace mufflin::permissionface
