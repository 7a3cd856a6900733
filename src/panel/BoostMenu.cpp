/*
 * Offers Louder and the equaliser in a menu and carries the choice to an app or to a sound target.
 * BoostSwitches names what is switched and reads or toggles it through the SoundModel;
 * BoostMenuPresenter holds the button's face and builds the menu from its inputs. A press runs
 * through switchFeature, which fixes the target, asks confirmBoostTerms before switching on, and
 * then calls set. The state the button draws comes in through the setters, not from the switches.
 */
#include "panel/BoostMenu.hpp"

#include "features/OutputProfiles.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "toolkit/BoostTerms.hpp"
#include "toolkit/NativeMenu.hpp"
#include "toolkit/ViewServices.hpp"

#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace mufflin {

// ---- Switches --------------------------------------------------------------------------

QString BoostSwitches::word(Feature feature) {
    return feature == Feature::louder ? QStringLiteral("boost") : QStringLiteral("EQ");
}

BoostSwitches BoostSwitches::app(SoundModel& sound, const QString& appID) {
    BoostSwitches s;
    s.sound_ = &sound;
    s.kind_ = Kind::app;
    s.appID_ = appID;
    return s;
}

// Leaves target_ empty, which means the current target at the time of each read, until atPress
// fixes it.
BoostSwitches BoostSwitches::settingsInForce(SoundModel& sound) {
    BoostSwitches s;
    s.sound_ = &sound;
    s.kind_ = Kind::sound;
    return s;
}

// Names one output by key, whether or not it is the current one, and has set call reapplyAll
// afterwards.
BoostSwitches BoostSwitches::output(SoundModel& sound, const QString& deviceKey) {
    BoostSwitches s = settingsInForce(sound);
    s.target_ = SoundTarget::output(deviceKey);
    s.reappliesAll_ = true;
    return s;
}

// Returns a copy whose target can no longer move. If output A is current at the press and B by the
// time the answer comes, the switch still lands on A.
BoostSwitches BoostSwitches::atPress() const {
    BoostSwitches s = *this;
    if (s.kind_ == Kind::sound && !s.target_ && sound_) s.target_ = sound_->profiles().currentTarget();
    return s;
}

// Empty means there is nothing to switch: no model, an app no longer listed, or an output the
// profiles do not know. set relies on that to do nothing.
std::optional<bool> BoostSwitches::value(Feature feature) const {
    if (!sound_) return std::nullopt;
    switch (kind_) {
    case Kind::none:
        return std::nullopt;
    case Kind::app: {
        const QList<AudioApp> listed = sound_->controller().allApps();
        if (std::none_of(listed.begin(), listed.end(), [&](const AudioApp& a) { return a.id == appID_; }))
            return std::nullopt;
        const AppVolume level = sound_->controller().effectiveLevel(appID_);
        return feature == Feature::louder ? level.isBoosted : level.isEQOn;
    }
    case Kind::sound: {
        const OutputProfiles& profiles = sound_->profiles();
        const SoundTarget target = target_.value_or(profiles.currentTarget());
        if (const auto& key = target.outputKey(); key && !profiles.knownOutput(*key)) return std::nullopt;
        const SoundSettings settings = profiles.settings(target);
        return feature == Feature::louder ? settings.isLouder : settings.isEQOn;
    }
    }
    return std::nullopt;
}

void BoostSwitches::set(Feature feature, bool on) const {
    // The calls below are toggles, so the present value is read first: asking for on when it is
    // already on must return here, or the toggle would turn it off.
    const std::optional<bool> now = value(feature);
    if (!now || *now == on) return;
    if (kind_ == Kind::app) {
        if (feature == Feature::louder)
            sound_->controller().toggleBoost(appID_);
        else
            sound_->controller().toggleEQ(appID_);
        return;
    }
    OutputProfiles& profiles = sound_->profiles();
    const SoundTarget target = target_.value_or(profiles.currentTarget());
    if (feature == Feature::louder)
        profiles.toggleLouder(target);
    else
        profiles.toggleEQ(target);
    if (reappliesAll_ && sound_) sound_->controller().reapplyAll();
}

// ---- Presenter -------------------------------------------------------------------------

RoundButtonPresenter::Face BoostMenuPresenter::faceFor(bool isLouder, bool isEQOn) {
    const QString id = QStringLiteral("boost");
    // Louder wins when both are on, as in AppCardPresenter::summaryFor.
    if (isLouder) return {QStringLiteral("bolt.fill"), RoundIconStyle::Feature, QStringLiteral("orange"), id};
    if (isEQOn)
        return {QStringLiteral("slider.vertical.3"), RoundIconStyle::Feature, QStringLiteral("teal"), id};
    return {QStringLiteral("bolt"), RoundIconStyle::Off, {}, id};
}

QString BoostMenuPresenter::louderTextFor(double amount) {
    // Rounds rather than truncates, since a product such as 0.29 * 100 can fall just under 29;
    // 0.25 gives "Louder (+25%)".
    const long long percent = std::llround(amount * 100);
    return QStringLiteral("Louder (+%1%)").arg(percent);
}

QString BoostMenuPresenter::eqTextFor(const EQ& eq) {
    const auto preset = eqpreset::matching(eq);
    return QStringLiteral("EQ (%1)").arg(preset ? eqpreset::title(*preset) : QStringLiteral("Custom"));
}

BoostMenuPresenter::BoostMenuPresenter(QObject* parent) : RoundButtonPresenter(parent) {
    update();
}

BoostMenuPresenter::BoostMenuPresenter(platform::UserDefaults& store, QObject* parent)
    : BoostMenuPresenter(parent) {
    store_ = &store;
}

// QML calls this before it assigns the object's properties, so the store is there by the time a
// menu is asked for.
void BoostMenuPresenter::classBegin() {
    store_ = &ViewServices::of(*this).store();
}

void BoostMenuPresenter::setIsLouder(bool louder) {
    if (isLouder_ == louder) return;
    isLouder_ = louder;
    // The bounce follows the value, so a change made anywhere else bounces too.
    if (louder && shown_) {
        // A counter rather than a flag, so each switch to on while shown gives a new value.
        ++bounce_;
        emit bounceChanged();
    }
    emit inputsChanged();
    update();
}

void BoostMenuPresenter::setIsEQOn(bool on) {
    if (isEQOn_ == on) return;
    isEQOn_ = on;
    emit inputsChanged();
    update();
}

void BoostMenuPresenter::setAmount(double amount) {
    if (amount_ == amount) return;
    amount_ = amount;
    emit inputsChanged();
    update();
    // Face and help text do not depend on the amount, so update alone may not announce it.
    emit changed();
}

void BoostMenuPresenter::setEQ(const QVariant& value) {
    // Takes an EQ as it is; anything else is read as a map, where a missing key gives a gain of 0.
    if (value.canConvert<EQ>() && value.metaType() == QMetaType::fromType<EQ>()) {
        setEQ(value.value<EQ>());
        return;
    }
    const QVariantMap map = value.toMap();
    setEQ(EQ{map.value(QStringLiteral("bass")).toDouble(), map.value(QStringLiteral("mids")).toDouble(),
             map.value(QStringLiteral("treble")).toDouble()});
}

void BoostMenuPresenter::setEQ(const EQ& eq) {
    if (eq_ == eq) return;
    eq_ = eq;
    emit inputsChanged();
    emit changed();
}

void BoostMenuPresenter::setTarget(const QString& target) {
    if (target_ == target) return;
    target_ = target;
    emit inputsChanged();
    update();
}

void BoostMenuPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    sound_ = sound;
    emit inputsChanged();
}

void BoostMenuPresenter::setAppID(const QString& id) {
    if (appID_ == id) return;
    appID_ = id;
    emit inputsChanged();
}

void BoostMenuPresenter::setOutputKey(const QString& key) {
    if (outputKey_ == key) return;
    outputKey_ = key;
    emit inputsChanged();
}

void BoostMenuPresenter::setSwitches(const BoostSwitches& switches) {
    switches_ = switches;
}

// Explicit switches win, then the app id, then the output key; with a model alone the settings in
// force are switched.
BoostSwitches BoostMenuPresenter::switches() const {
    if (switches_) return *switches_;
    if (!sound_) return {};
    if (!appID_.isEmpty()) return BoostSwitches::app(*sound_, appID_);
    if (!outputKey_.isEmpty()) return BoostSwitches::output(*sound_, outputKey_);
    return BoostSwitches::settingsInForce(*sound_);
}

void BoostMenuPresenter::update() {
    const QString help = QStringLiteral("Boost ") + target_;
    show(faceFor(isLouder_, isEQOn_), {help, help});
}

// The check marks are a snapshot from when the menu is built; set compares the wanted state with
// the live one, so a change made meanwhile is not toggled back.
MenuModel BoostMenuPresenter::menu(QWindow* over) const {
    // The menu may outlive the row: its items hold the switches, which hold their target by id.
    const auto item = [store = store_, switches = switches(),
                       over = QPointer<QWindow>(over)](Feature feature, const QString& text, bool on) {
        return MenuItem::toggle(text, QString(), on, [store, switches, feature, over](bool checked) {
            switchFeature(*store, switches, feature, checked, over);
        });
    };
    return {item(Feature::louder, louderText(), isLouder_), item(Feature::eq, eqText(), isEQOn_)};
}

void BoostMenuPresenter::switchFeature(platform::UserDefaults& store, const BoostSwitches& switches,
                                       Feature feature, bool on, QWindow* over) {
    // The answer may come after the row is gone: the switches hold their target by id.
    const BoostSwitches target = switches.atPress();
    // Switching off applies at once; switching on waits for the answer, and a refusal leaves
    // everything as it was.
    if (!on) {
        target.set(feature, false);
        return;
    }
    confirmBoostTerms(store, BoostSwitches::word(feature), over, [target, feature](bool accepted) {
        if (accepted) target.set(feature, true);
    });
}

void BoostMenuPresenter::popupBelow(QQuickItem* button) {
    if (!button) return;
    // Global coordinates, 4 below the button's lower edge: a height of 28 puts the menu 32 below
    // its top.
    const QPoint position = button->mapToGlobal(QPointF(0, button->height() + 4)).toPoint();
    NativeMenu::popup(menu(button->window()), position, button->window());
}

} // namespace mufflin
