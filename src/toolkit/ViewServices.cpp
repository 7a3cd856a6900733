#include "toolkit/ViewServices.hpp"

#include <QQmlEngine>

namespace mufflin {

ViewServices::ViewServices(platform::UserDefaults& store, QQmlEngine& engine)
    : QObject(&engine), store_(store) {}

void ViewServices::attach(QQmlEngine& engine, platform::UserDefaults& store) {
    if (const auto* attached = engine.findChild<ViewServices*>(QString(), Qt::FindDirectChildrenOnly)) {
        Q_ASSERT(&attached->store_ == &store);
        return;
    }
    new ViewServices(store, engine);
}

ViewServices& ViewServices::of(const QQmlEngine& engine) {
    auto* services = engine.findChild<ViewServices*>(QString(), Qt::FindDirectChildrenOnly);
    if (!services) qFatal("A view was made in an engine that no module prepared");
    return *services;
}

ViewServices& ViewServices::of(const QObject& object) {
    const QQmlEngine* engine = qmlEngine(&object);
    if (!engine) qFatal("%s was made outside a QML engine without a store", object.metaObject()->className());
    return of(*engine);
}

} // namespace mufflin
