/*
 * Keeps the shown page in step with the settings store, and the edited sound target in step with
 * the output profiles until a target is chosen. Store changes arrive through readStoredPage and
 * profile changes through refreshTarget or outputsChanged. Each path compares with the last
 * announced value, so views are told of real changes and not of repeats.
 */
#include "settings/SettingsPresenter.hpp"

#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

void noteSettingsOpened(platform::UserDefaults& defaults) {
    if (settings::coerced(settings::hasOpenedSettings, defaults)) return;
    defaults.set(settings::name(settings::hasOpenedSettings), true);
    // The opened mark above is set whichever way this goes, so a hidden list or a stored page
    // still uses up the first opening.
    if (!defaults.contains(settings::name(settings::settingsPage)) &&
        !settings::coerced(settings::gettingStartedHidden, defaults))
        defaults.set(settings::name(settings::settingsPage), settingspage::rawValue(SettingsPage::help));
}

SettingsPresenter::SettingsPresenter(platform::UserDefaults& store, OutputProfiles* profiles, QObject* parent)
    : QObject(parent), store_(store), profiles_(profiles) {
    store_.observe(this, {settings::name(settings::settingsPage)}, [this] { readStoredPage(); });
    readStoredPage();
    if (profiles) {
        // The target in force follows the current output and whether it has its own settings.
        connect(profiles, &OutputProfiles::currentKeyChanged, this, &SettingsPresenter::refreshTarget);
        connect(profiles, &OutputProfiles::outputsChanged, this, &SettingsPresenter::outputsChanged);
    }
    // Recorded without a signal as the starting point that refreshTarget compares with.
    shownTarget_ = target();
}

// The delegated constructor finishes first, with the profiles connected and the target set;
// neither needs the three pointers filled in here.
SettingsPresenter::SettingsPresenter(platform::UserDefaults& store, SoundModel& sound, QObject* parent)
    : SettingsPresenter(store, &sound.profiles(), parent) {
    controller_ = &sound.controller();
    presets_ = &sound.presets();
    quietBreak_ = &sound.quietBreak();
}

OutputProfiles* SettingsPresenter::profiles() const {
    return profiles_.data();
}

VolumeController* SettingsPresenter::controller() const {
    return controller_.data();
}

PresetController* SettingsPresenter::presets() const {
    return presets_.data();
}

QuietBreakGuard* SettingsPresenter::quietBreak() const {
    return quietBreak_.data();
}

QObject* SettingsPresenter::controllerObject() const {
    return controller_.data();
}

QObject* SettingsPresenter::profilesObject() const {
    return profiles_.data();
}

void SettingsPresenter::outputsChanged() {
    // A chosen global target has no output key, so forgetting an output never clears it.
    if (profiles_ && chosenTarget_ && chosenTarget_->outputKey() &&
        !profiles_->knownOutput(*chosenTarget_->outputKey())) {
        chosenTarget_.reset();
        shownTarget_ = target();
        emit targetChanged(); // hasChosenTarget changed, and the target with it
        return;
    }
    refreshTarget();
}

void SettingsPresenter::readStoredPage() {
    const SettingsPage page = settingspage::fromStored(store_.object(settings::name(settings::settingsPage)));
    if (page == page_) return;
    page_ = page;
    emit pageChanged();
}

void SettingsPresenter::select(SettingsPage page) {
    store_.set(settings::name(settings::settingsPage), settingspage::rawValue(page));
    // If the store reports the write at once, readStoredPage has already switched the page and
    // emitted, and this returns. If it reports later, the page is switched here and the report
    // finds nothing new. Either way pageChanged comes once.
    if (page == page_) return;
    page_ = page;
    emit pageChanged();
}

void SettingsPresenter::select(const QString& pageName) {
    if (const auto page = settingspage::fromRaw(pageName)) select(*page);
}

SoundTarget SettingsPresenter::target() const {
    if (chosenTarget_) return *chosenTarget_;
    return profiles_ ? profiles_->currentTarget() : SoundTarget::global();
}

QVariant SettingsPresenter::targetForViews() const {
    const SoundTarget shown = target();
    // An invalid QVariant reaches QML as undefined.
    return shown.isGlobal() ? QVariant() : QVariant(*shown.outputKey());
}

void SettingsPresenter::choose(const SoundTarget& target) {
    const bool wasChosen = chosenTarget_.has_value();
    chosenTarget_ = target;
    // Choosing the very target already in force leaves the target equal, so refreshTarget would
    // stay silent although hasChosenTarget went from false to true. With a different target, the
    // one signal from refreshTarget covers both properties.
    if (!wasChosen && shownTarget_ == target) {
        emit targetChanged(); // hasChosenTarget changed
        return;
    }
    refreshTarget();
}

void SettingsPresenter::chooseTarget(const QVariant& outputKey) {
    // Undefined, null and empty text all end as an empty key, which means the global settings.
    const QString key = outputKey.isValid() && !outputKey.isNull() ? outputKey.toString() : QString();
    choose(key.isEmpty() ? SoundTarget::global() : SoundTarget::output(key));
}

void SettingsPresenter::refreshTarget() {
    const SoundTarget now = target();
    if (now == shownTarget_) return;
    // Stored before the signal, so a handler that leads back here finds the target unchanged and
    // does not emit again. While a target is chosen, a change of the current output ends at the
    // comparison above.
    shownTarget_ = now;
    emit targetChanged();
}

} // namespace mufflin
