/*
 * Works out the face, texts and visibility of a row's round call button from the stored ducking
 * setting and the app object the row supplies. The store's observer and the app's changed signal
 * both lead to update(), which reads everything afresh, so store and app may arrive in either
 * order. press() writes only to the app; the button's own state follows at the next update().
 */
#include "panel/CallButtonPresenter.hpp"

#include "model/AppItem.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/OutsideText.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/ViewServices.hpp"

namespace mufflin {

RoundButtonPresenter::Face CallButtonPresenter::faceFor(bool ignored) {
    if (ignored) return {QStringLiteral("phone"), RoundIconStyle::Off, {}, QStringLiteral("calls")};
    return {QStringLiteral("phone.fill"), RoundIconStyle::Feature, QStringLiteral("yellow"),
            QStringLiteral("calls")};
}

RoundButtonPresenter::Texts CallButtonPresenter::textsFor(bool ignored, const QString& appName) {
    const QString name = platform::shownName(appName);
    if (ignored)
        return {QStringLiteral("Turn other apps down while ") + name + QStringLiteral(" uses the microphone"),
                QStringLiteral("Turn others down for ") + name};
    return {QStringLiteral("Stop turning other apps down for ") + name,
            QStringLiteral("Ignore ") + name + QStringLiteral(" during calls")};
}

CallButtonPresenter::CallButtonPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    update();
}

CallButtonPresenter::CallButtonPresenter(platform::UserDefaults& store, QObject* parent)
    : CallButtonPresenter(parent) {
    useStore(store);
}

void CallButtonPresenter::classBegin() {
    useStore(ViewServices::of(*this).store());
}

void CallButtonPresenter::useStore(platform::UserDefaults& store) {
    store_ = &store;
    store.observe(this, {settings::name(settings::ducksDuringCalls)}, [this] { update(); });
    update();
}

AppItem* CallButtonPresenter::app() const {
    return app_;
}

// Moves the changed connection from the old app to the new one; without the disconnect the old app
// would go on triggering updates here. With a null app the button is neither shown nor ignored.
void CallButtonPresenter::setApp(AppItem* app) {
    if (app_ == app) return;
    if (app_) disconnect(app_, nullptr, this, nullptr);
    app_ = app;
    if (app_) connect(app_, &AppItem::changed, this, &CallButtonPresenter::update);
    emit inputsChanged();
    update();
}

void CallButtonPresenter::update() {
    const bool ducks = store_ && settings::current(settings::ducksDuringCalls, *store_);
    const bool shown = isShownFor(ducks, app_ && app_->isUsingInput());
    const bool ignored = app_ && app_->ignoresCalls();
    // The single | runs both assignments. With ||, a change of shown_ would skip the one for
    // ignored_, and the face below would be drawn from the old value.
    const bool stateChanged = assign(shown_, shown) | assign(ignored_, ignored);
    show(faceFor(ignored_), textsFor(ignored_, app_ ? app_->name() : QString()));
    if (stateChanged) emit changed();
}

void CallButtonPresenter::press() {
    if (app_) app_->setIgnoresCalls(!ignored_);
}

} // namespace mufflin
