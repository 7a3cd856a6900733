#include "panel/CallButtonPresenter.hpp"

#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

RoundButtonPresenter::Face CallButtonPresenter::faceFor(bool ignored) {
    if (ignored) return {QStringLiteral("phone"), RoundIconStyle::Off, {}, QStringLiteral("calls")};
    return {QStringLiteral("phone.fill"), RoundIconStyle::Feature, QStringLiteral("yellow"),
            QStringLiteral("calls")};
}

RoundButtonPresenter::Texts CallButtonPresenter::textsFor(bool ignored, const QString& name) {
    if (ignored)
        return {QStringLiteral("Turn other apps down while ") + name + QStringLiteral(" uses the microphone"),
                QStringLiteral("Turn others down for ") + name};
    return {QStringLiteral("Stop turning other apps down for ") + name,
            QStringLiteral("Ignore ") + name + QStringLiteral(" during calls")};
}

CallButtonPresenter::CallButtonPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    if (platform::UserDefaults::isInstalled())
        platform::UserDefaults::standard().observe(this, {settings::name(settings::ducksDuringCalls)},
                                                   [this] { update(); });
    update();
}

void CallButtonPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_)
        connect(controller_, &VolumeController::callIgnoredAppIDsChanged, this, &CallButtonPresenter::update);
    emit inputsChanged();
    update();
}

void CallButtonPresenter::setAppID(const QString& id) {
    if (!assign(appID_, id)) return;
    emit inputsChanged();
    update();
}

void CallButtonPresenter::setAppName(const QString& name) {
    if (!assign(appName_, name)) return;
    emit inputsChanged();
    update();
}

void CallButtonPresenter::setIsUsingInput(bool using_) {
    if (!assign(isUsingInput_, using_)) return;
    emit inputsChanged();
    update();
}

void CallButtonPresenter::update() {
    const bool ducks = settings::current(settings::ducksDuringCalls);
    const bool shown = isShownFor(ducks, isUsingInput_);
    const bool ignored = controller_ && controller_->callIgnoredAppIDs().contains(appID_);
    const bool stateChanged = assign(shown_, shown) | assign(ignored_, ignored);
    show(faceFor(ignored_), textsFor(ignored_, appName_));
    if (stateChanged) emit changed();
}

void CallButtonPresenter::press() {
    if (!controller_ || appID_.isEmpty()) return;
    controller_->setIgnoresCalls(!ignored_, appID_);
}

} // namespace mufflin
