/*
 * Turns the stored presets into the rows of the Presets page and carries the page's edits back.
 * `refresh` rebuilds the rows through groupItem whenever the controller or the PresetController
 * signals a change; the edit methods do not touch the rows themselves. Menus come in pairs: one
 * method builds entries that carry their action as data, and its partner reads that data back from
 * the chosen entry. Presets are passed around as id text and looked up at each call, so an edit
 * whose preset is no longer found does no harm to another. Choosers and warnings answer through
 * callbacks, which check that the page still exists.
 */
#include "settings/PresetsPage.hpp"

#include "features/PresetController.hpp"
#include "model/HotKeys.hpp"
#include "model/VolumeController.hpp"
#include "platform/Collation.hpp"
#include "platform/OutsideText.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/system/Applications.hpp"
#include "settings/ApplicationChooser.hpp"
#include "settings/SettingsMenu.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/BoostTerms.hpp"
#include "toolkit/ViewServices.hpp"

#include <QFileInfo>

#include <algorithm>

namespace mufflin {
namespace {

using When = Preset::Trigger::When;

// QUuid::fromString gives a null id for malformed text; as an empty optional it lets callers drop
// the request with one test.
std::optional<QUuid> uuid(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// An entry without an app record is offered; one with a record is offered if it is a regular app.
bool offered(const KnownApp& app) {
    return !app.app || app.app->isRegularApp;
}

// The title is inserted last, so it would replace a "title" key in `extra`. The other keys are
// what the perform and choose methods read back.
QVariantMap menuItem(const QString& title, const QVariantMap& extra = {}) {
    QVariantMap item = extra;
    item.insert(QStringLiteral("title"), title);
    return item;
}

} // namespace

PresetsPage::PresetsPage(QObject* parent) : QObject(parent) {}

PresetsPage::PresetsPage(platform::Applications& applications, AppIconCache& icons, QObject* parent)
    : QObject(parent), applications_(&applications), icons_(&icons) {}

// Runs before QML sets properties. This matters because setPresenter refreshes at once, and naming
// an app that is not in the known list needs applications_.
void PresetsPage::classBegin() {
    ViewServices& services = ViewServices::of(*this);
    applications_ = &services.applications();
    icons_ = &services.icons();
}

void PresetsPage::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    // Must come before the assignment below: controller() and presets() go through presenter_, so
    // afterwards the old objects could no longer be reached to disconnect them.
    if (VolumeController* old = controller()) {
        old->disconnect(this);
        presenter_->presets()->disconnect(this);
    }
    presenter_ = presenter;
    if (VolumeController* c = controller()) {
        connect(c, &VolumeController::listRefreshed, this, &PresetsPage::refresh);
        connect(c, &VolumeController::appChanged, this, &PresetsPage::refresh);
        connect(presenter_->presets(), &PresetController::presetsChanged, this, &PresetsPage::refresh);
        connect(presenter_->presets(), &PresetController::activeIDChanged, this, &PresetsPage::refresh);
    }
    emit presenterChanged();
    // Also run when the new presenter is null, which empties the list.
    refresh();
}

// Null when no presenter is set or the presenter has no controller. The other methods use this as
// their test for whether presenter_ may be dereferenced.
VolumeController* PresetsPage::controller() const {
    return presenter_ ? presenter_->controller() : nullptr;
}

// Returns a copy of the preset as stored now. A result also proves that presenter_ and its
// controller are there, which toggleBoost and toggleEQ rely on.
std::optional<Preset> PresetsPage::preset(const QString& presetID) const {
    VolumeController* c = controller();
    const auto id = uuid(presetID);
    if (!c || !id) return std::nullopt;
    for (const Preset& p : presenter_->presets()->presets())
        if (p.id == *id) return p;
    return std::nullopt;
}

void PresetsPage::refresh() {
    QList<KeyedListModel::Row> rows;
    if (controller()) {
        const QList<Preset>& presets = presenter_->presets()->presets();
        // Rows are keyed by the preset's id, so renaming or moving a preset changes the row's
        // content or place but not its key.
        for (const Preset& p : presets)
            rows << KeyedListModel::Row{p.idText(),
                                        QVariant::fromValue(groupItem(p, presenter_->presets()->activeID(),
                                                                      presetNumber(presets, p.id)))};
    }
    // The rows are replaced before `changed` goes out, so whoever reacts to it reads the new ones.
    groups_.update(rows);
    emit changed();
}

// Needs a controller, since it dereferences it without a test; refresh checks for one first.
PresetGroupItem PresetsPage::groupItem(const Preset& preset, const std::optional<QUuid>& activeID,
                                       int number) const {
    const VolumeController& c = *controller();
    PresetGroupItem group;
    for (const QString& appID : sortedAppIDs(c, applications_, preset)) {
        PresetLevelItem row;
        row.app = knownApp(c, applications_, appID);
        const AppVolume level = preset.levels.value(appID);
        // Levels and outputs are separate maps. An app with no entry in outputs gets an empty
        // title, while an entry with an empty uid is a real choice and reads "System output".
        const auto output = preset.outputs.constFind(appID);
        const QString name = platform::shownName(row.app.name);
        row.volume = double(level.volume);
        row.isMuted = level.isMuted;
        row.isBoosted = level.isBoosted;
        row.isEQOn = level.isEQOn;
        row.output = output != preset.outputs.cend() ? outputTitle(*output) : QString();
        row.summary = levelSummary(level);
        row.mutedTip = QStringLiteral("Silence ") + name + QStringLiteral(" while this preset is on");
        row.louderTip = QStringLiteral("Let ") + name +
                        QStringLiteral(" go past 100%, by the amount set on the Boost page");
        row.eqTip = QStringLiteral("Play ") + name + QStringLiteral(" through the EQ set on the EQ page");
        group.levels.append(row);
    }
    group.preset = preset;
    group.number = number;
    group.isActive = activeID && *activeID == preset.id;
    group.triggerSymbol = triggerSymbol(preset.trigger);
    group.triggerTitle = triggerTitle(preset.trigger);
    // A trigger with an empty app id stands for any app using the microphone, where the choice of
    // when does not apply, so that choice is hidden and its title left empty.
    group.showsWhen = preset.trigger && !preset.trigger->appID.isEmpty();
    group.whenTitle = group.showsWhen ? whenTitle(preset.trigger->when) : QString();
    return group;
}

// Making a preset goes through the VolumeController, unlike the edits of an existing one, which go
// to the PresetController.
void PresetsPage::makeEmptyPreset() {
    if (VolumeController* c = controller()) c->makeEmptyPreset();
}

void PresetsPage::makePresetFromCurrentLevels() {
    if (VolumeController* c = controller()) c->makePreset();
}

// The name is passed on just as it was typed, and the id is checked for form only, not for being
// in the list.
void PresetsPage::rename(const QString& presetID, const QString& name) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id) presenter_->presets()->rename(*id, name);
}

void PresetsPage::turnOn(const QString& presetID) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id) presenter_->presets()->activate(*id);
}

// An empty id means that no preset is active.
void PresetsPage::turnOff() {
    if (controller()) presenter_->presets()->activate(std::nullopt);
}

void PresetsPage::deletePreset(const QString& presetID) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id) presenter_->presets()->deletePreset(*id);
}

// App entries carry "appID" and the last one carries "action"; performAdd tells them apart by
// these keys. Without a controller or a matching preset the divider and the chooser entry still
// come.
QVariantList PresetsPage::addMenuEntries(const QString& presetID) const {
    QVariantList list;
    const VolumeController* c = controller();
    const auto p = preset(presetID);
    if (c && p)
        for (const KnownApp& app : addCandidates(*c, *p))
            list << menuItem(platform::shownName(app.name), {{QStringLiteral("appID"), app.id}});
    list << SettingsMenu::divider()
         << menuItem(QStringLiteral("Choose App\u2026"),
                     {{QStringLiteral("action"), QStringLiteral("choose")}});
    return list;
}

// Takes a QUuid because the chooser's callback holds on to the id, not the preset. The controller
// is tested again here since the presenter may have gone while the chooser was open.
void PresetsPage::addApp(const QUuid& id, const QString& appID) {
    VolumeController* c = controller();
    if (!c) return;
    AppVolume level = c->effectiveLevel(appID);
    // The starting level is a copy of the app's effective one; its placement is reset so that the
    // preset's entry does not take over where the app now sits in the panel.
    level.placement = PanelPlacement::automatic;
    presenter_->presets()->addApp(id, appID, level);
}

void PresetsPage::performAdd(const QString& presetID, const QVariantMap& entry) {
    const auto p = preset(presetID);
    if (!p) return;
    if (entry.value(QStringLiteral("action")).toString() == QLatin1String("choose")) {
        if (!applications_ || !icons_) return;
        // The page is found again when the answer comes; the preset by its id.
        applicationchooser::chooseApplication(
            QStringLiteral("Choose an app to add to ") + platform::shownName(p->name),
            SettingsPresenter::windowOf(presenter_), *applications_, *icons_,
            [self = QPointer<PresetsPage>(this),
             id = p->id](const std::optional<applicationchooser::Chosen>& chosen) {
                // An empty answer adds nothing.
                if (self && chosen) self->addApp(id, chosen->bundleIdentifier);
            });
        return;
    }
    const QString appID = entry.value(QStringLiteral("appID")).toString();
    if (!appID.isEmpty()) addApp(p->id, appID);
}

// Each entry that can be chosen carries a "choice" that performTrigger branches on. The list does
// not depend on the preset, which is why the id plays no part in it.
QVariantList PresetsPage::triggerMenuEntries(const QString& presetID) const {
    const VolumeController* c = controller();
    QVariantList list{
        menuItem(QStringLiteral("By Hand Only"), {{QStringLiteral("choice"), QStringLiteral("none")}}),
        menuItem(QStringLiteral("Any App Using the Microphone"),
                 {{QStringLiteral("choice"), QStringLiteral("microphone")}}),
        SettingsMenu::divider()};
    // The title is the name made fit for showing, but the entry carries the name as it is known,
    // because that is what the trigger stores; triggerTitle applies shownName when it is
    // displayed.
    if (c)
        for (const KnownApp& app : triggerApps(*c))
            list << menuItem(platform::shownName(app.name),
                             {{QStringLiteral("choice"), QStringLiteral("app")},
                              {QStringLiteral("appID"), app.id},
                              {QStringLiteral("appName"), app.name}});
    list << SettingsMenu::divider()
         << menuItem(QStringLiteral("Choose App\u2026"),
                     {{QStringLiteral("choice"), QStringLiteral("choose")}});
    Q_UNUSED(presetID)
    return list;
}

// Reads the preset afresh, so after a chooser the new trigger keeps the "when" stored at that
// moment, and a preset deleted meanwhile is left alone.
void PresetsPage::setTriggerApp(const QString& presetID, const QString& appID, const QString& appName) {
    VolumeController* c = controller();
    const auto p = preset(presetID);
    if (c && p) presenter_->presets()->setTrigger(p->id, triggerFor(p->trigger, appID, appName));
}

void PresetsPage::performTrigger(const QString& presetID, const QVariantMap& entry) {
    VolumeController* c = controller();
    const auto p = preset(presetID);
    if (!c || !p) return;
    const QString choice = entry.value(QStringLiteral("choice")).toString();
    if (choice == QLatin1String("none")) {
        presenter_->presets()->setTrigger(p->id, std::nullopt);
    } else if (choice == QLatin1String("microphone")) {
        // The empty app id is what marks a trigger as meant for any app; triggerTitle, triggerFor
        // and groupItem all test for it.
        presenter_->presets()->setTrigger(p->id, Preset::Trigger{{}, {}, When::usingMicrophone});
    } else if (choice == QLatin1String("app")) {
        setTriggerApp(presetID, entry.value(QStringLiteral("appID")).toString(),
                      entry.value(QStringLiteral("appName")).toString());
    } else if (choice == QLatin1String("choose") && applications_ && icons_) {
        applicationchooser::chooseApplication(
            QStringLiteral("Choose the app that turns on ") + platform::shownName(p->name),
            SettingsPresenter::windowOf(presenter_), *applications_, *icons_,
            [self = QPointer<PresetsPage>(this),
             presetID](const std::optional<applicationchooser::Chosen>& chosen) {
                // Only the id text is held while the chooser is open; setTriggerApp looks the
                // preset up again.
                if (self && chosen) self->setTriggerApp(presetID, chosen->bundleIdentifier, chosen->name);
            });
    }
}

// The raw value travels in the entry and chooseWhen parses it back. With no preset or no trigger,
// the entries are still listed, none of them checked.
QVariantList PresetsPage::whenEntries(const QString& presetID) const {
    QVariantList list;
    const auto p = preset(presetID);
    for (When when : Preset::Trigger::allWhen)
        list << menuItem(whenTitle(when),
                         {{QStringLiteral("when"), Preset::Trigger::rawValue(when)},
                          {QStringLiteral("checked"), p && p->trigger && p->trigger->when == when}});
    return list;
}

// A raw value that whenFromRaw does not know gives an empty result, and the stored trigger stays
// as it was.
void PresetsPage::chooseWhen(const QString& presetID, const QVariantMap& entry) {
    VolumeController* c = controller();
    const auto id = uuid(presetID);
    const auto when = Preset::Trigger::whenFromRaw(entry.value(QStringLiteral("when")).toString());
    if (c && id && when) presenter_->presets()->setTriggerWhen(*id, *when);
}

// The slider's double is narrowed to the float that is stored, and groupItem widens it again, so
// 0.3 comes back as about 0.30000001. Don't compare the two for equality.
void PresetsPage::setVolume(const QString& presetID, const QString& appID, double volume) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id)
        presenter_->presets()->updateLevel(*id, appID,
                                           [volume](AppVolume& level) { level.volume = float(volume); });
}

// The flip works on the level handed to the callback, not on what the row last showed, so a stale
// row cannot force the wrong state.
void PresetsPage::toggleMute(const QString& presetID, const QString& appID) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id)
        presenter_->presets()->updateLevel(*id, appID,
                                           [](AppVolume& level) { level.isMuted = !level.isMuted; });
}

// Turning boost off is done at once; turning it on goes through the terms, and the change is made
// in their callback.
void PresetsPage::toggleBoost(const QString& presetID, const QString& appID) {
    const auto p = preset(presetID);
    // Without this test, value() below would return a default level for an app that is not in the
    // preset, and the user would be asked about an app that cannot be changed.
    if (!p || !p->levels.contains(appID)) return;
    if (p->levels.value(appID).isBoosted) {
        presenter_->presets()->updateLevel(p->id, appID, [](AppVolume& level) { level.isBoosted = false; });
        return;
    }
    confirmBoostTerms(presenter_->store(), QStringLiteral("boost"), SettingsPresenter::windowOf(presenter_),
                      [self = QPointer<PresetsPage>(this), id = p->id, appID](bool accepted) {
                          // On, not flipped: it may have been turned on while the warning was open.
                          if (!accepted || !self || !self->controller()) return;
                          self->presenter_->presets()->updateLevel(
                              id, appID, [](AppVolume& level) { level.isBoosted = true; });
                      });
}

// Takes the same path as toggleBoost: off at once, on after the terms are accepted, here worded
// for the EQ. A change to one flow probably belongs in the other too.
void PresetsPage::toggleEQ(const QString& presetID, const QString& appID) {
    const auto p = preset(presetID);
    if (!p || !p->levels.contains(appID)) return;
    if (p->levels.value(appID).isEQOn) {
        presenter_->presets()->updateLevel(p->id, appID, [](AppVolume& level) { level.isEQOn = false; });
        return;
    }
    confirmBoostTerms(presenter_->store(), QStringLiteral("EQ"), SettingsPresenter::windowOf(presenter_),
                      [self = QPointer<PresetsPage>(this), id = p->id, appID](bool accepted) {
                          // The order counts: `self` is tested before it is used, and controller()
                          // before presenter_ is dereferenced, as either may have gone while the
                          // question was open.
                          if (!accepted || !self || !self->controller()) return;
                          self->presenter_->presets()->updateLevel(
                              id, appID, [](AppVolume& level) { level.isEQOn = true; });
                      });
}

void PresetsPage::removeApp(const QString& presetID, const QString& appID) {
    VolumeController* c = controller();
    if (const auto id = uuid(presetID); c && id) presenter_->presets()->removeApp(*id, appID);
}

// Parts appear in a fixed order and only when set: a muted app with EQ gives "Silent while on ·
// Through the EQ", and a level with none of the three gives an empty string. The volume plays no
// part.
QString PresetsPage::levelSummary(const AppVolume& level) {
    QStringList parts;
    if (level.isMuted) parts << QStringLiteral("Silent while on");
    if (level.isBoosted) parts << QStringLiteral("Past 100%");
    if (level.isEQOn) parts << QStringLiteral("Through the EQ");
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The place in the list counted from 1, so the preset at index 2 is number 3. An id that is not in
// the list also gives 1.
int PresetsPage::presetNumber(const QList<Preset>& presets, const QUuid& id) {
    for (qsizetype i = 0; i < presets.size(); ++i)
        if (presets.at(i).id == id) return int(i) + 1;
    return 1;
}

// Tries three sources in turn: the controller's known apps, then the installed application with
// this id, then the id itself as the name. A row therefore has something to show even for an app
// that has been uninstalled. The last two results carry no app record.
KnownApp PresetsPage::knownApp(const VolumeController& controller, const platform::Applications* applications,
                               const QString& appID) {
    for (const KnownApp& app : controller.knownApps())
        if (app.id == appID) return app;
    if (applications) {
        if (const auto path = applications->bundlePath(appID)) {
            const auto installed = applications->installedApplication(*path);
            // When the bundle gives no name, its file name stands in: a path ending in /Foo.app
            // passes "Foo.app" to displayName.
            const QString name =
                installed && !installed->name.isEmpty() ? installed->name : QFileInfo(*path).fileName();
            return KnownApp{appID, applicationchooser::displayName(name), std::nullopt};
        }
    }
    return KnownApp{appID, appID, std::nullopt};
}

// Names are looked up once per app before sorting, because knownApp scans the known list and may
// query the installed applications, which would be wasteful inside the comparison.
QStringList PresetsPage::sortedAppIDs(const VolumeController& controller,
                                      const platform::Applications* applications, const Preset& preset) {
    QList<std::pair<QString, QString>> named; // name, id
    for (auto it = preset.levels.cbegin(); it != preset.levels.cend(); ++it)
        named << std::pair{knownApp(controller, applications, it.key()).name, it.key()};
    // A stable sort keeps apps whose names compare equal in the order in which the levels are
    // iterated.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return platform::localizedCaseInsensitiveCompare(a.first, b.first) < 0;
    });
    QStringList ids;
    for (const auto& entry : named)
        ids << entry.second;
    return ids;
}

// Keeps the order of the known list and leaves out apps the preset already has a level for, so the
// menu does not offer to add one twice.
QList<KnownApp> PresetsPage::addCandidates(const VolumeController& controller, const Preset& preset) {
    QList<KnownApp> list;
    for (const KnownApp& app : controller.knownApps())
        if (offered(app) && !preset.levels.contains(app.id)) list << app;
    return list;
}

// Unlike addCandidates this keeps the preset's own apps, since an app may both have a level in a
// preset and turn it on.
QList<KnownApp> PresetsPage::triggerApps(const VolumeController& controller) {
    QList<KnownApp> list;
    for (const KnownApp& app : controller.knownApps())
        if (offered(app)) list << app;
    return list;
}

// An empty app id is tested before appName is used, because the microphone trigger has no name to
// show.
QString PresetsPage::triggerTitle(const std::optional<Preset::Trigger>& trigger) {
    if (!trigger) return QStringLiteral("By hand only");
    return trigger->appID.isEmpty() ? QStringLiteral("Any app using the microphone")
                                    : platform::shownName(trigger->appName);
}

// Goes by the "when", not by the app: a named app that triggers while using the microphone also
// gets "mic", and a preset without a trigger gets "app.badge".
QString PresetsPage::triggerSymbol(const std::optional<Preset::Trigger>& trigger) {
    return trigger && trigger->when == When::usingMicrophone ? QStringLiteral("mic")
                                                             : QStringLiteral("app.badge");
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new When here. The empty string after it covers a value outside the enum's names.
QString PresetsPage::whenTitle(When when) {
    switch (when) {
    case When::open:
        return QStringLiteral("While it's open");
    case When::front:
        return QStringLiteral("While it's in front");
    case When::usingMicrophone:
        return QStringLiteral("While it's using the microphone");
    }
    return {};
}

// Swapping one app for another keeps its "when": a trigger on app A while in front becomes app B
// while in front. Coming from no trigger or from the any-app microphone trigger it starts at
// `open`, so the microphone condition is not carried over to the named app.
Preset::Trigger PresetsPage::triggerFor(const std::optional<Preset::Trigger>& current, const QString& appID,
                                        const QString& appName) {
    const When when = current && !current->appID.isEmpty() ? current->when : When::open;
    return Preset::Trigger{appID, appName, when};
}

// An empty uid means the system output, whatever name is stored with it.
QString PresetsPage::outputTitle(const AppOutput& output) {
    return output.uid.isEmpty() ? QStringLiteral("System output") : platform::shownName(output.name);
}

} // namespace mufflin
