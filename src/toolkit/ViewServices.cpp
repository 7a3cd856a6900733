/*
 * Ties one set of service references to each QML engine by making it the engine's child, so no
 * registry is kept: attach creates it, and the lookups find it by type among the engine's direct
 * children.
 */
#include "toolkit/ViewServices.hpp"

#include "model/SystemServices.hpp"

#include <QQmlEngine>

namespace mufflin {

ViewServices::ViewServices(platform::UserDefaults& store, const SystemServices& services, QQmlEngine& engine)
    : QObject(&engine), store_(store), permission_(services.permission), applications_(services.applications),
      icons_(services.applications) {}

void ViewServices::attach(QQmlEngine& engine, platform::UserDefaults& store, const SystemServices& services) {
    // A repeated call keeps the first set; debug builds also check that it names the same objects.
    if (const auto* attached = engine.findChild<ViewServices*>(QString(), Qt::FindDirectChildrenOnly)) {
        Q_ASSERT(&attached->store_ == &store);
        Q_ASSERT(&attached->permission_ == &services.permission);
        Q_ASSERT(&attached->applications_ == &services.applications);
        return;
    }
    // Nothing deletes this by hand: the constructor passes the engine as parent, and QObject
    // destroys children with their parent.
    new ViewServices(store, services, engine);
}

ViewServices& ViewServices::of(const QQmlEngine& engine) {
    auto* services = engine.findChild<ViewServices*>(QString(), Qt::FindDirectChildrenOnly);
    if (!services) qFatal("A view was made in an engine that no module prepared");
    return *services;
}

ViewServices& ViewServices::of(const QObject& object) {
    const QQmlEngine* engine = qmlEngine(&object);
    if (!engine)
        qFatal("%s was made outside a QML engine without its services", object.metaObject()->className());
    return of(*engine);
}

} // namespace mufflin
