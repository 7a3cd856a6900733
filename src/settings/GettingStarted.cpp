/*
 * Derives a checklist from state kept elsewhere: the audio permission, the login item and the
 * settings store. doneSteps() is the base, from which count, captions, buttons and summary are
 * worked out anew at each call; the only state held here is whether the list is expanded. The
 * constructor joins the signals of all three sources into changed(). act() carries out a step's
 * button but never marks the step done: that shows only once doneSteps() reads it from the
 * sources.
 */
#include "settings/GettingStarted.hpp"

#include "audio/AudioPermission.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "toolkit/StoredSettings.hpp"

namespace mufflin {
namespace {

// The "panelTip" value at which the tips count as finished; showTipsAgain() moves it back to 0.
constexpr int tipsDone = 3;

} // namespace

// The store is held by reference and must outlive this object; the permission and the login item
// are held weakly and tested before each use.
GettingStarted::GettingStarted(platform::UserDefaults& store, AudioPermission& permission,
                               platform::LaunchAtLogin& login, QObject* parent)
    : QObject(parent), store_(store), permission_(&permission), login_(&login) {
    connect(&permission, &AudioPermission::stateChanged, this, &GettingStarted::changed);
    connect(&login, &platform::LaunchAtLogin::isEnabledChanged, this, &GettingStarted::changed);
    // These are the stored keys the getters read. A getter that reads another one needs it listed
    // here, or its change would not be signalled.
    store_.observe(this,
                   {settings::name(settings::popoverLayout), settings::name(settings::theme),
                    settings::name(settings::menuBarIcon), settings::name(settings::panelBackground),
                    settings::name(settings::startedChangingApp), settings::name(settings::startedPinningApp),
                    settings::name(settings::gettingStartedHidden), settings::name(settings::panelTip)},
                   [this] { emit changed(); });
}

std::array<bool, GettingStarted::stepCount> GettingStarted::doneSteps() const {
    // Tests for presence because picking the default look on purpose counts as well, which the
    // current value alone could not tell from never having picked.
    bool lookPicked = false;
    for (const QString& key :
         {settings::name(settings::popoverLayout), settings::name(settings::theme),
          settings::name(settings::menuBarIcon), settings::name(settings::panelBackground)})
        lookPicked = lookPicked || store_.contains(key);
    // The order must be that of Step, since callers index this array by the step's number. A
    // permission or login item that no longer exists counts as not done.
    return {permission_ && permission_->state() == AudioPermission::State::allowed,
            login_ && login_->isEnabled(), settings::current(settings::startedChangingApp, store_),
            settings::current(settings::startedPinningApp, store_), lookPicked};
}

int GettingStarted::doneCount() const {
    int count = 0;
    for (bool done : doneSteps())
        count += done ? 1 : 0;
    return count;
}

QString GettingStarted::countText() const {
    return QStringLiteral("%1 of %2 done").arg(doneCount()).arg(total());
}

bool GettingStarted::isHidden() const {
    return settings::current(settings::gettingStartedHidden, store_);
}

bool GettingStarted::showsSummary() const {
    // Expanding wins over both reasons to fold: with 5 of 5 done the full list still shows while
    // expanded_ is true. With 3 of 5 done and not hidden, it shows either way.
    return !expanded_ && (isHidden() || doneCount() == total());
}

QString GettingStarted::summaryCaption() const {
    return doneCount() == total() ? QStringLiteral("All done") : countText();
}

QString GettingStarted::caption(Step step) const {
    const bool done = doneSteps()[std::size_t(step)];
    switch (step) {
    case Step::systemAudio:
        if (done) return QStringLiteral("Allowed");
        if (permission_ && permission_->state() == AudioPermission::State::missing)
            return QStringLiteral(
                "Needed to change volumes. Allow Mufflin to record system audio, then check again");
        return QStringLiteral("Your computer asks the first time you change an app");
    case Step::openAtLogin:
        return done ? QStringLiteral("On") : QStringLiteral("So the sliders are there after a restart");
    case Step::changeVolume:
        return done ? QStringLiteral("Done") : QStringLiteral("Click the tray icon and drag an app's slider");
    case Step::pinApp:
        return done ? QStringLiteral("Done")
                    : QStringLiteral("Keep the apps you change most at the top: point at an app's round "
                                     "button and click the pin");
    case Step::pickLook:
        return done ? QStringLiteral("Done")
                    : QStringLiteral("Cards or a mixer, the theme and the tray icon");
    }
    return {};
}

QString GettingStarted::button(Step step) const {
    // No button on a done step also means that act() refuses it.
    if (doneSteps()[std::size_t(step)]) return {};
    switch (step) {
    case Step::systemAudio:
        // Only the missing state offers a new check; in any other state that is not allowed, the
        // caption alone explains the step.
        return permission_ && permission_->state() == AudioPermission::State::missing
                   ? QStringLiteral("Check Again")
                   : QString();
    case Step::openAtLogin:
        return QStringLiteral("Turn On");
    case Step::pickLook:
        return QStringLiteral("Appearance…");
    case Step::changeVolume:
    case Step::pinApp:
        return {};
    }
    return {};
}

QList<ChecklistStep> GettingStarted::steps() const {
    // Indexed by the step's number, so this order, the enum's and that of doneSteps() must change
    // together.
    static const char* const titles[stepCount] = {"Allow system audio", "Open at login",
                                                  "Change an app's volume", "Pin an app", "Pick a look"};
    const auto done = doneSteps();
    QList<ChecklistStep> list;
    for (int i = 0; i < stepCount; ++i)
        list.append({QString::fromUtf8(titles[i]), caption(Step(i)), done[std::size_t(i)], button(Step(i))});
    return list;
}

bool GettingStarted::canShowTipsAgain() const {
    return settings::current(settings::panelTip, store_) == tipsDone;
}

QString GettingStarted::tipsCaption() const {
    return canShowTipsAgain() ? QStringLiteral("Three short tips on where things are")
                              : QStringLiteral("They show the next time you open Mufflin");
}

void GettingStarted::appeared() {
    // Signals only if the list really folds here; a changed login state arrives through the login
    // item's own signal.
    if (expanded_) {
        expanded_ = false;
        emit changed();
    }
    if (login_) login_->refresh();
}

void GettingStarted::act(int step) {
    // The range check must come first, because button() indexes an array with the step. The empty
    // text then stops steps that are done or have no button, so a late click on a finished step
    // does nothing.
    if (step < 0 || step >= stepCount || button(Step(step)).isEmpty()) return;
    switch (Step(step)) {
    case Step::systemAudio:
        // There is no settings pane to send the user to here: a fresh check picks up an
        // answer given meanwhile, without asking again.
        if (permission_) permission_->refreshFromCopy();
        break;
    case Step::openAtLogin:
        // A registration that fails leaves the step open; setEnabled reads the state back.
        if (login_) login_->setEnabled(true);
        break;
    case Step::pickLook:
        // Opening the page does not finish the step: it stays open until one of the four look keys
        // is stored.
        store_.set(settings::name(settings::settingsPage), settingspage::rawValue(SettingsPage::appearance));
        break;
    case Step::changeVolume:
    case Step::pinApp:
        break;
    }
}

void GettingStarted::setHidden(bool hidden, bool expanded) {
    store_.set(settings::name(settings::gettingStartedHidden), hidden);
    // This flag is not in the store, so its change has to be signalled here. With all steps done,
    // "Show" works only through it, as clearing the hidden key would leave the list folded.
    expanded_ = expanded;
    emit changed();
}

void GettingStarted::showTipsAgain() {
    // With 0 stored, canShowTipsAgain() turns false and tipsCaption() changes to the text about
    // the next opening.
    store_.set(settings::name(settings::panelTip), 0);
    emit changed();
}

} // namespace mufflin
