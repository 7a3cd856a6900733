#include "panel/OutputButtonPresenter.hpp"

#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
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
    if (routeName) return {target + QStringLiteral(" plays on ") + *routeName, label};
    return {QStringLiteral("Choose where ") + target + QStringLiteral(" plays"), label};
}

OutputButtonPresenter::OutputButtonPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    update();
}

void OutputButtonPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    if (sound_) {
        disconnect(&sound_->controller(), nullptr, this, nullptr);
        disconnect(&sound_->presets(), nullptr, this, nullptr);
    }
    sound_ = sound;
    if (sound_) {
        // The route lives in the saved routes or in the active preset's outputs.
        connect(&sound_->controller(), &VolumeController::routesChanged, this,
                &OutputButtonPresenter::update);
        connect(&sound_->presets(), &PresetController::outputsChanged, this, &OutputButtonPresenter::update);
        connect(&sound_->presets(), &PresetController::activeIDChanged, this, &OutputButtonPresenter::update);
    }
    emit inputsChanged();
    update();
}

void OutputButtonPresenter::setAppID(const QString& id) {
    if (appID_ == id) return;
    appID_ = id;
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
    const auto route = sound_ ? sound_->controller().route(appID_) : std::nullopt;
    show(faceFor(route.has_value()), textsFor(route ? std::optional(route->name) : std::nullopt, target_));
}

MenuModel OutputButtonPresenter::menu() const {
    if (!sound_) return {};
    return {OutputPicker::item(sound_->controller(), appID_, true)};
}

void OutputButtonPresenter::popupBelow(QQuickItem* button) {
    if (!button || !sound_) return;
    const QPoint position = button->mapToGlobal(QPointF(0, button->height() + 4)).toPoint();
    NativeMenu::popup(menu(), position, button->window());
}

} // namespace mufflin
