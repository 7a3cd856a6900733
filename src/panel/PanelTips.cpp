/*
 * Walks the user through three tips, with the position kept in one stored setting instead of in
 * any presenter. The functions in paneltip read, write and advance that step and supply its words.
 * The card and the outline presenters both observe the setting, so a step taken on one card
 * reaches every other card and outline. Each compares the new state with its own before emitting,
 * which keeps repeated notifications quiet.
 */
#include "panel/PanelTips.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/StoredSettings.hpp"

namespace mufflin {

// The tips' presenters are made by the panel's QML, which hands them no store: they keep
// to the installed one.
namespace paneltip {

PanelTip current() {
    // The stored settings' reading: absent, fractional or out of range is done.
    return PanelTip(settings::current(settings::panelTip));
}

void store(PanelTip tip) {
    platform::UserDefaults::standard().set(settings::name(settings::panelTip), int(tip));
}

// The order is slider, buttons, settings, done. Done leads to itself, so a further press cannot
// start the tips over.
PanelTip next(PanelTip tip) {
    switch (tip) {
    case PanelTip::slider:
        return PanelTip::buttons;
    case PanelTip::buttons:
        return PanelTip::settings;
    case PanelTip::settings:
    case PanelTip::done:
        return PanelTip::done;
    }
    return PanelTip::done;
}

// Only the slider tip depends on whether there are apps. Done shares the settings texts, so a card
// that is still drawn after the last step has words to show.
Texts texts(PanelTip tip, bool hasApps) {
    switch (tip) {
    case PanelTip::slider:
        if (hasApps)
            return {
                QStringLiteral("Each app has its own volume"),
                QStringLiteral("Drag its slider to turn it up or down. System volume is the overall level, "
                               "like the volume keys.")};
        return {QStringLiteral("Apps appear here as they play"),
                QStringLiteral("Each one gets its own slider. System volume is the overall level, like the "
                               "volume keys.")};
    case PanelTip::buttons:
        return {QStringLiteral("Mute, pin and more"),
                QStringLiteral(
                    "Point at a card's round button for mute, pin, Louder, EQ and an app's own output. "
                    "Right-clicking an app works too.")};
    case PanelTip::settings:
    case PanelTip::done:
        break;
    }
    return {
        QStringLiteral("Make it yours in Settings"),
        QStringLiteral("The mixer layout, the theme and the tray icon. You can also scroll on the tray icon "
                       "to change the System volume.")};
}

QString counter(PanelTip tip) {
    // Steps count from zero: 0 reads "1 of 3" and 2 reads "3 of 3". The cap keeps a later value at
    // "3 of 3".
    return QStringLiteral("%1 of 3").arg(std::min(int(tip), 2) + 1);
}

} // namespace paneltip

// ---- Card -------------------------------------------------------------------------------

PanelTipCardPresenter::PanelTipCardPresenter(QObject* parent)
    : QObject(parent), current_(paneltip::current()) {
    platform::UserDefaults::standard().observe(this, {settings::name(settings::panelTip)},
                                               [this] { follow(); });
}

void PanelTipCardPresenter::setTips(const QList<int>& tips) {
    if (tips == tips_) return;
    tips_ = tips;
    emit inputsChanged();
    emit changed();
}

QVariantList PanelTipCardPresenter::tipsForViews() const {
    QVariantList list;
    for (int tip : tips_)
        list << tip;
    return list;
}

// QML hands over a list of variants; it is turned into integers first so that setTips() can
// compare it with the present list and skip an equal one.
void PanelTipCardPresenter::setTipsFromViews(const QVariantList& tips) {
    QList<int> list;
    for (const QVariant& tip : tips)
        list << tip.toInt();
    setTips(list);
}

void PanelTipCardPresenter::setHasApps(bool hasApps) {
    if (hasApps == hasApps_) return;
    hasApps_ = hasApps;
    emit inputsChanged();
    emit changed();
}

QString PanelTipCardPresenter::nextTitle() const {
    return current_ == PanelTip::settings ? QStringLiteral("Done") : QStringLiteral("Next");
}

// If this card still draws the slider tip while the stored step is already buttons, a press stores
// settings. The follow() call brings this card up to date before the press returns, and a
// notification arriving for the same write finds nothing left to change.
void PanelTipCardPresenter::next() {
    // The stored step, not the one drawn: another card may have moved it already.
    paneltip::store(paneltip::next(paneltip::current()));
    follow();
}

void PanelTipCardPresenter::skip() {
    paneltip::store(PanelTip::done);
    follow();
}

// A single changed() covers everything derived from the step, so current_ must be set before it is
// emitted.
void PanelTipCardPresenter::follow() {
    const PanelTip now = paneltip::current();
    if (now == current_) return;
    current_ = now;
    emit changed();
}

// ---- Outline ----------------------------------------------------------------------------

TipHighlightPresenter::TipHighlightPresenter(QObject* parent) : QObject(parent) {
    platform::UserDefaults::standard().observe(this, {settings::name(settings::panelTip)},
                                               [this] { update(); });
}

// Only 0 to 2 name a tip that can be outlined. Any other number, such as -1 or 7, becomes done, so
// it is never cast to a step directly.
void TipHighlightPresenter::setTip(int tip) {
    const PanelTip value = tip >= 0 && tip <= 2 ? PanelTip(tip) : PanelTip::done;
    if (value == tip_) return;
    tip_ = value;
    emit inputsChanged();
    update();
}

void TipHighlightPresenter::setTarget(bool isTarget) {
    if (isTarget == isTarget_) return;
    isTarget_ = isTarget;
    emit inputsChanged();
    update();
}

// The outline depends on this item's tip, on whether it is the target and on the stored step, so
// both setters and the settings observer come through here.
void TipHighlightPresenter::update() {
    const bool shows = showsOutline(tip_, isTarget_, paneltip::current());
    if (shows == shows_) return;
    shows_ = shows;
    emit showsChanged();
}

} // namespace mufflin
