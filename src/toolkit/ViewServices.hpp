#pragma once
// ViewServices: what the objects a view's QML makes (its presenters, the theme) need of the
// program and cannot be handed by the C++ that loads the view: the settings store. Every
// engine that loads the program's views carries one, attached by Toolkit::prepareEngine,
// which every module's prepareEngine calls with the store. Such an object finds it through
// its engine as QML begins to make it (QQmlParserStatus::classBegin, before its properties
// are set); made in C++, the same object is handed the store in its constructor instead.
// A child of its engine; main thread.

#include <QObject>

class QQmlEngine;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class ViewServices final : public QObject {
    Q_OBJECT

public:
    // Gives the engine its services over `store`, once; the store outlives the engine.
    static void attach(QQmlEngine& engine, platform::UserDefaults& store);
    // The services of the engine QML is making `object` in. An object made in an engine
    // that was not prepared is a fault of the program, and it stops here.
    static ViewServices& of(const QObject& object);
    static ViewServices& of(const QQmlEngine& engine);

    platform::UserDefaults& store() const { return store_; }

private:
    ViewServices(platform::UserDefaults& store, QQmlEngine& engine);

    platform::UserDefaults& store_;
};

} // namespace mufflin
