/*
 * Reads and writes the equaliser of one sound target, keeping only the presenter and a flag for a
 * pending question. The getters of stored values go through settings(), which asks the profiles
 * for the target chosen at that moment, so one signal, changed(), serves them all. Writes go to
 * OutputProfiles, and the page hears of them through the signals connected in setPresenter().
 */
#include "settings/EQPage.hpp"

#include "features/OutputProfiles.hpp"
#include "settings/EQCurve.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/BoostTerms.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace {

// Finiteness is tested first because std::clamp would let NaN through; an infinite gain becomes 0
// too, not 12. The stored gain is left as it is.
double shown(double gain) {
    return std::isfinite(gain) ? std::clamp(gain, EQPage::minGain, EQPage::maxGain) : 0.0;
}

} // namespace

EQPage::EQPage(QObject* parent) : QObject(parent) {}

void EQPage::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    if (presenter_) presenter_->disconnect(this);
    // profiles() reads presenter_, so the old profiles must be disconnected before the member is
    // replaced.
    if (OutputProfiles* old = profiles()) old->disconnect(this);
    presenter_ = presenter;
    if (presenter) {
        connect(presenter, &SettingsPresenter::targetChanged, this, &EQPage::changed);
        if (OutputProfiles* p = profiles()) {
            connect(p, &OutputProfiles::globalChanged, this, &EQPage::changed);
            connect(p, &OutputProfiles::outputsChanged, this, &EQPage::changed);
        }
    }
    emit presenterChanged();
    emit changed();
}

OutputProfiles* EQPage::profiles() const {
    return presenter_ ? presenter_->profiles() : nullptr;
}

SoundTarget EQPage::target() const {
    return presenter_ ? presenter_->target() : SoundTarget::global();
}

SoundSettings EQPage::settings() const {
    // Default-built settings stand in while there are no profiles, so the getters built on this
    // need no null checks.
    OutputProfiles* p = profiles();
    return p ? p->settings(target()) : SoundSettings();
}

EQ EQPage::shownGains() const {
    const EQ eq = settings().eq;
    return EQ{shown(eq.bass), shown(eq.mids), shown(eq.treble)};
}

QList<EQPresetChip> EQPage::presets() const {
    // Compares the stored gains, not the clamped ones the sliders show. With no match the optional
    // is empty and no chip is marked.
    const auto matching = eqpreset::matching(settings().eq);
    QList<EQPresetChip> list;
    for (EQPreset preset : eqpreset::all)
        list.append({eqpreset::rawValue(preset), eqpreset::title(preset), matching == preset});
    return list;
}

bool EQPage::showsCustom() const {
    return !eqpreset::matching(settings().eq).has_value();
}

QString EQPage::curveLabel() const {
    return eqcurve::accessibleLabel(settings().eq);
}

void EQPage::choosePreset(const QString& name) {
    const auto preset = eqpreset::fromRaw(name);
    if (OutputProfiles* p = profiles(); p && preset) p->applyEQPreset(*preset, target());
}

void EQPage::setBand(int band, double gain) {
    const auto which = eqband::fromRaw(band);
    OutputProfiles* p = profiles();
    // A gain that is not finite is dropped here, since the clamp below would hand NaN on to the
    // settings.
    if (!which || !p || !std::isfinite(gain)) return;
    const double value = std::clamp(gain, minGain, maxGain);
    // The lambda captures locals by reference, so it relies on update() running it before it
    // returns.
    p->update(target(), [&](SoundSettings& s) {
        switch (*which) {
        case EQBand::bass:
            s.eq.bass = value;
            break;
        case EQBand::mids:
            s.eq.mids = value;
            break;
        case EQBand::treble:
            s.eq.treble = value;
            break;
        }
    });
}

void EQPage::setEQOn(bool on) {
    OutputProfiles* p = profiles();
    if (!p) return;
    // The target of the moment of the click, whatever the bar shows when the answer comes.
    const SoundTarget target = this->target();
    if (!on) {
        p->update(target, [](SoundSettings& s) { s.isEQOn = false; });
        return;
    }
    // While a question is open a second switch-on is ignored. The flag is set before the call
    // below, so an answer given inside that call still leaves it false.
    if (asking_) return;
    asking_ = true;
    emit changed();
    // The answer may come after the page or the profiles are gone, hence the two weak pointers,
    // checked separately: a yes is still written when only the page has gone. After a refusal
    // changed() is emitted too, so the switch reads the unchanged setting again.
    confirmBoostTerms(
        presenter_->store(), QStringLiteral("EQ"), SettingsPresenter::windowOf(presenter_),
        [self = QPointer<EQPage>(this), profiles = QPointer<OutputProfiles>(p), target](bool accepted) {
            if (accepted && profiles) profiles->update(target, [](SoundSettings& s) { s.isEQOn = true; });
            if (self) {
                self->asking_ = false;
                emit self->changed();
            }
        });
}

QList<EQBandRow> EQPage::bands() {
    QList<EQBandRow> list;
    for (EQBand band : eqband::all)
        list.append({bandName(band), eqband::label(band)});
    return list;
}

QString EQPage::bandName(EQBand band) {
    switch (band) {
    case EQBand::bass:
        return QStringLiteral("Bass");
    case EQBand::mids:
        return QStringLiteral("Mids");
    case EQBand::treble:
        return QStringLiteral("Treble");
    }
    return {};
}

} // namespace mufflin
