#pragma once
// ViewServices: what the objects a view's QML makes (its presenters, the theme, the app
// icons) need of the program and cannot be handed by the C++ that loads the view: the
// settings store, the permission to record system audio and the desktop's apps, with the
// icons drawn from those apps. Every engine that loads the program's views carries one,
// attached by Toolkit::prepareEngine, which every module's prepareEngine calls with the
// store and the computer's services. Such an object finds it through its engine as QML
// begins to make it (QQmlParserStatus::classBegin, before its properties are set); made in
// C++, the same object is handed what it uses in its constructor instead. A child of its
// engine; main thread.

#include "toolkit/AppIconCache.hpp"

#include <QObject>

class QQmlEngine;

namespace mufflin {

class AudioPermission;
struct SystemServices;

namespace platform {
class Applications;
class UserDefaults;
} // namespace platform

class ViewServices final : public QObject {
    Q_OBJECT

public:
    // Gives the engine its services over `store` and the computer's `services`, once; they
    // outlive the engine.
    static void attach(QQmlEngine& engine, platform::UserDefaults& store, const SystemServices& services);
    // The services of the engine QML is making `object` in. An object made in an engine
    // that was not prepared is a fault of the program, and it stops here.
    static ViewServices& of(const QObject& object);
    static ViewServices& of(const QQmlEngine& engine);

    platform::UserDefaults& store() const { return store_; }
    AudioPermission& permission() const { return permission_; }
    platform::Applications& applications() const { return applications_; }
    // The engine's app icons, drawn from its applications.
    AppIconCache& icons() { return icons_; }

private:
    ViewServices(platform::UserDefaults& store, const SystemServices& services, QQmlEngine& engine);

    platform::UserDefaults& store_;
    AudioPermission& permission_;
    platform::Applications& applications_;
    AppIconCache icons_;
};

} // namespace mufflin
