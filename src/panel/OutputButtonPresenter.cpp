/*
 * Drives an app's output button: its face and texts follow the app's route, and its menu is built
 * on demand. Changes of app, target or route all pass through update(), which recomputes face and
 * texts together. The app and controller are held by QPointer, so one that is destroyed reads as
 * null.
 */
#include "panel/OutputButtonPresenter.hpp"

#include "model/AppItem.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/NativeMenu.hpp"
#include "toolkit/OutputPicker.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

RoundButtonPresenter::Face OutputButtonPresenter::faceFor(bool hasRoute) {
    if (hasRoute)
        return {QStringLiteral("hifispeaker.fill"), RoundIconStyle::On, {}, QStringLiteral("output")};
    return {QStringLiteral("hifispeaker"), RoundIconStyle::Off, {}, QStringLiteral("output")};
}

RoundButtonPresenter::Texts OutputButtonPresenter::textsFor(const std::optional<QString>& routeName,
                                                            const QString& target) {
    const QString label = QStringLiteral("Output for ") + target;
    if (routeName) return {target + QStringLiteral(" plays on ") + platform::shownName(*routeName), label};
    return {QStringLiteral("Choose where ") + target + QStringLiteral(" plays"), label};
}

OutputButtonPresenter::OutputButtonPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    update();
}

VolumeController* OutputButtonPresenter::controller() const {
    return controller_;
}

void OutputButtonPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    // No update() here: face and texts do not depend on the controller, which is read only for the
    // menu.
    controller_ = controller;
    emit inputsChanged();
}

AppItem* OutputButtonPresenter::app() const {
    return app_;
}

void OutputButtonPresenter::setApp(AppItem* app) {
    if (app_ == app) return;
    // The old app's connection goes first; otherwise its route changes would still call update(),
    // and setting it again later would connect twice.
    if (app_) disconnect(app_, nullptr, this, nullptr);
    app_ = app;
    if (app_) connect(app_, &AppItem::routeChanged, this, &OutputButtonPresenter::update);
    emit inputsChanged();
    update();
}

void OutputButtonPresenter::setTarget(const QString& target) {
    if (target_ == target) return;
    target_ = target;
    emit inputsChanged();
    update();
}

void OutputButtonPresenter::update() {
    const bool routed = app_ && app_->hasRoute();
    // The route's name is asked for only when there is a route; nullopt selects the "Choose where"
    // text.
    show(faceFor(routed), textsFor(routed ? std::optional(app_->routeName()) : std::nullopt, target_));
}

MenuModel OutputButtonPresenter::menu() const {
    if (!controller_ || !app_) return {};
    return {OutputPicker::item(*controller_, app_->id(), true)};
}

void OutputButtonPresenter::popupBelow(QQuickItem* button) {
    if (!button || !controller_) return;
    // The menu opens 4 units under the button's bottom left corner, in screen coordinates.
    const QPoint position = button->mapToGlobal(QPointF(0, button->height() + 4)).toPoint();
    NativeMenu::popup(menu(), position, button->window());
}

} // namespace mufflin
