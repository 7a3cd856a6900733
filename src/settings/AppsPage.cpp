/*
 * Turns the volume controller's state into rows and menu entries for a settings page, and passes
 * the page's edits back to the controller. rows walks the known apps and fills each row from the
 * level in force, with helpers for the summary, the placement and the output. The rows are not
 * stored: signals from the controller and its related objects are forwarded as changed, and a
 * getter computes them afresh when read. The page itself remembers just the presenter and which
 * row is open. Without a presenter there is no controller, and edits to an app do nothing.
 */
#include "settings/AppsPage.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "settings/SettingsMenu.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/BoostTerms.hpp"
#include "toolkit/OutputPicker.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace {

// A level's volume in whole percent; a damaged value reads as full.
qint64 percent(float volume) {
    // Rounded before the clamp: 0.426 gives 43 and 1.5 gives 150, then 100. NaN and infinity
    // survive the rounding, so the finite check comes before the cast to an integer, which would
    // be undefined for them.
    const double shown = std::round(double(volume) * 100);
    return std::isfinite(shown) ? qint64(std::clamp(shown, 0.0, 100.0)) : 100;
}

} // namespace

AppsPage::AppsPage(QObject* parent) : QObject(parent) {}

void AppsPage::setPresenter(SettingsPresenter* presenter) {
    // Setting the same presenter again must not connect the signals a second time, or each change
    // would be announced twice.
    if (presenter_ == presenter) return;
    if (VolumeController* old = controller()) old->disconnect(this);
    presenter_ = presenter;
    if (VolumeController* c = controller()) {
        // The signals below all lead to the one changed signal, because a row mixes levels, routes
        // and output names; a new source of row data needs its connection here too.
        connect(c, &VolumeController::listRefreshed, this, &AppsPage::changed);
        connect(c, &VolumeController::appChanged, this, &AppsPage::changed);
        // Levels kept per output and a preset's live levels change what is in force.
        connect(presenter_->profiles(), &OutputProfiles::outputsChanged, this, &AppsPage::changed);
        connect(presenter_->profiles(), &OutputProfiles::currentKeyChanged, this, &AppsPage::changed);
        connect(presenter_->profiles(), &OutputProfiles::keepsAppLevelsChanged, this, &AppsPage::changed);
        connect(presenter_->presets(), &PresetController::activeIDChanged, this, &AppsPage::changed);
        connect(presenter_->presets(), &PresetController::levelsChanged, this, &AppsPage::changed);
        connect(presenter_->presets(), &PresetController::outputsChanged, this, &AppsPage::changed);
        connect(&c->devices(), &OutputDeviceMonitor::devicesChanged, this, &AppsPage::changed);
        connect(&c->devices(), &OutputDeviceMonitor::defaultDeviceIDChanged, this, &AppsPage::changed);
    }
    // Sent even when the new presenter is null, so the page drops the rows of the former one.
    emit presenterChanged();
    emit changed();
}

// presenter_ is a QPointer and turns null when the presenter is destroyed, so callers must check
// the result each time.
VolumeController* AppsPage::controller() const {
    return presenter_ ? presenter_->controller() : nullptr;
}

QString AppsPage::placementTitle(PanelPlacement placement) {
    switch (placement) {
    case PanelPlacement::automatic:
        return QStringLiteral("Automatic");
    case PanelPlacement::pinned:
        return QStringLiteral("Pinned to top");
    case PanelPlacement::quiet:
        return QStringLiteral("Always in Quiet apps");
    case PanelPlacement::hidden:
        return QStringLiteral("Hidden");
    }
    // Reached only by a value outside the enum, which gets an empty title.
    return {};
}

// The running state comes first and is always there; the other parts appear only when they differ
// from the ordinary. An app that is not running, at full volume with EQ on, reads "Not running ·
// EQ".
QString AppsPage::summary(const VolumeController& c, const KnownApp& app) {
    const AppVolume level = c.effectiveLevel(app.id);
    QStringList parts;
    parts << (!app.app             ? QStringLiteral("Not running")
              : app.app->isPlaying ? QStringLiteral("Playing")
                                   : QStringLiteral("Not playing"));
    if (level.volume != 1) parts << QStringLiteral("%1%").arg(percent(level.volume));
    if (level.isMuted) parts << QStringLiteral("Muted");
    if (level.isBoosted) parts << QStringLiteral("Louder");
    if (level.isEQOn) parts << QStringLiteral("EQ");
    if (c.callIgnoredAppIDs().contains(app.id)) parts << QStringLiteral("Ignores calls");
    // The device name comes from outside the program, so it goes through shownName before it is
    // joined in.
    if (const auto route = c.route(app.id)) parts << QStringLiteral("On ") + platform::shownName(route->name);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Pins, ignored calls and the route are asked for separately, since the controller keeps them
// apart from the level. A new setting that Reset forgets needs a test here, or its button stays
// off.
bool AppsPage::canReset(const VolumeController& c, const QString& appID) {
    return !c.effectiveLevel(appID).isDefault() || c.pinnedAppIDs().contains(appID) ||
           c.callIgnoredAppIDs().contains(appID) || c.route(appID).has_value();
}

// The pin list wins over the placement in the level: a pinned app whose level says hidden still
// shows as pinned.
PanelPlacement AppsPage::shownPlacement(const VolumeController& c, const QString& appID) {
    return c.pinnedAppIDs().contains(appID) ? PanelPlacement::pinned : c.effectiveLevel(appID).placement;
}

// Takes the title of the first ticked entry, so the row and its picker agree on the name. It is
// empty when nothing is ticked, as without a controller.
QString AppsPage::outputTitle(const QString& appID) const {
    for (const QVariant& e : outputEntries(appID)) {
        const QVariantMap entry = e.toMap();
        if (entry.value(QStringLiteral("checked")).toBool())
            return entry.value(QStringLiteral("title")).toString();
    }
    return {};
}

QList<AppSettingsRow> AppsPage::rows(bool background) const {
    QList<AppSettingsRow> list;
    VolumeController* c = controller();
    if (!c) return list;
    for (const KnownApp& app : c->knownApps()) {
        // An app that is not running always counts as an ordinary one.
        if ((app.app && !app.app->isRegularApp) != background) continue;
        const AppVolume level = c->effectiveLevel(app.id);
        // The slider needs a number from 0 to 1, so a damaged level reads as full here, just as it
        // does in percent.
        const double volume = std::isfinite(level.volume) ? std::clamp(double(level.volume), 0.0, 1.0) : 1.0;
        AppSettingsRow row;
        row.app = app;
        row.summary = summary(*c, app);
        row.placement = placementTitle(shownPlacement(*c, app.id));
        row.volume = volume;
        row.isMuted = level.isMuted;
        row.isBoosted = level.isBoosted;
        row.isEQOn = level.isEQOn;
        row.ignoresCalls = c->callIgnoredAppIDs().contains(app.id);
        row.canReset = canReset(*c, app.id);
        row.output = outputTitle(app.id);
        // Without an open row openAppID_ is empty and matches no app that has an identifier.
        row.isOpen = openAppID_ == app.id;
        list.append(row);
    }
    return list;
}

// One identifier holds the open state, so opening B while A is open closes A with the same
// assignment. No controller is involved, so changed is emitted here.
void AppsPage::toggle(const QString& appID) {
    openAppID_ = openAppID_ == appID ? QString() : appID;
    emit changed();
}

// An unknown raw value is dropped. Nothing is emitted here or in the other edits below: the rows
// refresh through the signals connected in setPresenter.
void AppsPage::setPlacement(const QString& appID, const QString& placement) {
    const auto chosen = panelplacement::fromRaw(placement);
    if (VolumeController* c = controller(); c && chosen) c->setPinned(*chosen, appID);
}

void AppsPage::setVolume(const QString& appID, double volume) {
    // The finite check is needed because clamp lets NaN through. Values out of range are pulled
    // in, 1.3 to 1 and -0.2 to 0, while infinity is ignored.
    if (VolumeController* c = controller(); c && std::isfinite(volume))
        c->setVolume(appID, float(std::clamp(volume, 0.0, 1.0)));
}

void AppsPage::toggleMute(const QString& appID) {
    if (VolumeController* c = controller()) c->toggleMute(appID);
}

// Turning it off happens at once; turning it on waits for the answer to the warning, so the level
// may be unchanged when this returns.
void AppsPage::toggleBoost(const QString& appID) {
    VolumeController* c = controller();
    if (!c) return;
    if (c->effectiveLevel(appID).isBoosted) {
        c->toggleBoost(appID);
        c->scheduleBoostTeardown();
        return;
    }
    // The answer may come after the controller is gone, so the continuation holds a QPointer and
    // its own copy of the identifier instead of using this page.
    confirmBoostTerms(QStringLiteral("boost"), SettingsPresenter::windowOf(presenter_),
                      [c = QPointer<VolumeController>(c), appID](bool accepted) {
                          // On, not flipped: it may have been turned on while the warning was open.
                          if (!accepted || !c || c->effectiveLevel(appID).isBoosted) return;
                          c->toggleBoost(appID);
                          c->scheduleBoostTeardown();
                      });
}

// Follows the same path as toggleBoost, with the warning worded for EQ: off at once, on only after
// it is accepted.
void AppsPage::toggleEQ(const QString& appID) {
    VolumeController* c = controller();
    if (!c) return;
    if (c->effectiveLevel(appID).isEQOn) {
        c->toggleEQ(appID);
        c->scheduleBoostTeardown();
        return;
    }
    confirmBoostTerms(QStringLiteral("EQ"), SettingsPresenter::windowOf(presenter_),
                      [c = QPointer<VolumeController>(c), appID](bool accepted) {
                          // Checked again because toggleEQ flips: if EQ came on while the warning
                          // was open, a second flip would turn it off.
                          if (!accepted || !c || c->effectiveLevel(appID).isEQOn) return;
                          c->toggleEQ(appID);
                          c->scheduleBoostTeardown();
                      });
}

void AppsPage::toggleIgnoresCalls(const QString& appID) {
    // The setter takes the wanted state, so the flip is worked out from the list as it is now.
    if (VolumeController* c = controller())
        c->setIgnoresCalls(!c->callIgnoredAppIDs().contains(appID), appID);
}

void AppsPage::reset(const QString& appID) {
    if (VolumeController* c = controller()) c->resetApp(appID);
}

// Without a controller the placements are still listed, with none ticked; the test of c comes
// first so that it is not dereferenced when null.
QVariantList AppsPage::placementEntries(const QString& appID) const {
    QVariantList list;
    VolumeController* c = controller();
    for (PanelPlacement placement : panelplacement::all)
        list << QVariantMap{{QStringLiteral("title"), placementTitle(placement)},
                            {QStringLiteral("placement"), panelplacement::rawValue(placement)},
                            {QStringLiteral("checked"), c && shownPlacement(*c, appID) == placement}};
    return list;
}

QVariantList AppsPage::outputEntries(const QString& appID) const {
    QVariantList list;
    VolumeController* c = controller();
    if (!c) return list;
    // The panel's own picker: the same outputs, names and rules as an app's menu there.
    const QString selection = OutputPicker::selection(*c, appID);
    for (const MenuItem::Choice& choice : OutputPicker::choices(*c, appID)) {
        if (choice.isDivider) {
            list << SettingsMenu::divider();
            continue;
        }
        list << QVariantMap{{QStringLiteral("title"), choice.text},
                            {QStringLiteral("uid"), choice.value},
                            {QStringLiteral("checked"), choice.value == selection}};
    }
    return list;
}

// uid is one of the values from outputEntries; the picker that made the choices also applies them,
// so the two stay in step.
void AppsPage::chooseOutput(const QString& appID, const QString& uid) {
    if (VolumeController* c = controller()) OutputPicker::choose(*c, appID, uid);
}

} // namespace mufflin
