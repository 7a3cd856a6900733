/*
 * Turns the page's switch and amount into changes of the sound settings of the current target, and
 * reads the shown values back from the same place. The page keeps no copy: every read goes through
 * the presenter to its profiles, and without them it shows default settings and ignores changes.
 * Its one state of its own is whether a question is open.
 */
#include "settings/BoostPage.hpp"

#include "features/OutputProfiles.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/BoostTerms.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

BoostPage::BoostPage(QObject* parent) : QObject(parent) {}

void BoostPage::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    if (presenter_) presenter_->disconnect(this);
    // profiles() looks through presenter_, so the old profiles must be disconnected before
    // presenter_ is replaced; afterwards they could no longer be reached from here.
    if (OutputProfiles* old = profiles()) old->disconnect(this);
    presenter_ = presenter;
    if (presenter) {
        connect(presenter, &SettingsPresenter::targetChanged, this, &BoostPage::changed);
        if (OutputProfiles* p = profiles()) {
            connect(p, &OutputProfiles::globalChanged, this, &BoostPage::changed);
            connect(p, &OutputProfiles::outputsChanged, this, &BoostPage::changed);
        }
    }
    emit presenterChanged();
    emit changed();
}

OutputProfiles* BoostPage::profiles() const {
    return presenter_ ? presenter_->profiles() : nullptr;
}

SoundTarget BoostPage::target() const {
    return presenter_ ? presenter_->target() : SoundTarget::global();
}

SoundSettings BoostPage::settings() const {
    OutputProfiles* p = profiles();
    return p ? p->settings(target()) : SoundSettings();
}

void BoostPage::setLouder(bool on) {
    OutputProfiles* p = profiles();
    if (!p) return;
    // The target is fixed at the click, so a yes applies to the output chosen then, even if
    // another is selected while the question is open.
    const SoundTarget target = this->target();
    if (!on) {
        p->update(target, [](SoundSettings& s) { s.isLouder = false; });
        return;
    }
    if (asking_) return;
    // Set before asking, so that even an answer given within the call would clear it last. A
    // second switch-on is ignored meanwhile.
    asking_ = true;
    emit changed();
    confirmBoostTerms(
        presenter_->store(), QStringLiteral("boost"), SettingsPresenter::windowOf(presenter_),
        [self = QPointer<BoostPage>(this), profiles = QPointer<OutputProfiles>(p), target](bool accepted) {
            // The profiles and the page are guarded separately: a yes still takes effect when the
            // page has been closed before the answer.
            if (accepted && profiles) profiles->update(target, [](SoundSettings& s) { s.isLouder = true; });
            if (self) {
                self->asking_ = false;
                emit self->changed();
            }
        });
}

void BoostPage::setAmount(double amount) {
    OutputProfiles* p = profiles();
    if (!p || !std::isfinite(amount)) return;
    // 0.02 becomes 0.05 and 3 becomes 1.0. NaN had to be turned away above, since clamp would let
    // it through.
    const double value = std::clamp(amount, minAmount, maxAmount);
    p->update(target(), [value](SoundSettings& s) { s.boostAmount = value; });
}

void BoostPage::learnMore() {
    openAboutBoost(SettingsPresenter::windowOf(presenter_));
}

QString BoostPage::decibelText(double amount) {
    // An amount of 1 gives 40 × log10(2), shown as "+12.0 dB". An amount of -1 gives minus
    // infinity, which reads as "+0.0 dB".
    const double db = 40 * std::log10(1 + amount);
    return QString::asprintf("%+.1f dB", std::isfinite(db) ? db : 0.0);
}

} // namespace mufflin
