#pragma once
// PresetsPage: the Presets page's decisions. One group per preset, in list order (a keyed
// list, so a group keeps its name field while the name is typed): its number, whether it
// is on, its trigger row (symbol, the trigger menu's title and items, the "When" picker),
// its apps sorted by name with each level row's volume, chips, output and summary, and its
// Add App menu. Every action addresses a preset by its id and goes to PresetController or
// VolumeController at once; the page keeps no copy of a preset. Turning Louder or EQ on
// asks the boost warning first. Made by the page's view with the settings presenter, over
// its engine's apps and icons (ViewServices), or in C++ over the ones it is given; main
// thread.

#include "features/Preset.hpp"
#include "model/AppRecords.hpp"
#include "settings/PageRecords.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/KeyedListModel.hpp"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class AppIconCache;
class VolumeController;

namespace platform {
class Applications;
}

class PresetsPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_NAMED_ELEMENT(PresetsPagePresenter)
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    // Keyed by preset id; each item a PresetGroupItem.
    Q_PROPERTY(mufflin::KeyedListModel* groups READ groups CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    // Made by QML: the apps and the icons come with classBegin.
    explicit PresetsPage(QObject* parent = nullptr);
    // Over `applications` and `icons`, which outlive it.
    PresetsPage(platform::Applications& applications, AppIconCache& icons, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);
    KeyedListModel* groups() { return &groups_; }
    int count() const { return groups_.count(); }

    Q_INVOKABLE void makeEmptyPreset();
    Q_INVOKABLE void makePresetFromCurrentLevels();
    // The whole text as typed, at every keystroke.
    Q_INVOKABLE void rename(const QString& presetID, const QString& name);
    Q_INVOKABLE void turnOn(const QString& presetID);
    Q_INVOKABLE void turnOff();
    Q_INVOKABLE void deletePreset(const QString& presetID);

    // The Add App menu for SettingsMenu: the candidates (items carry "appID"), a divider
    // and "Choose App…" ("action": "choose").
    Q_INVOKABLE QVariantList addMenuEntries(const QString& presetID) const;
    Q_INVOKABLE void performAdd(const QString& presetID, const QVariantMap& entry);
    // The trigger menu: "By Hand Only", "Any App Using the Microphone", the apps, "Choose
    // App…"; items carry "choice" ("none", "microphone", "app" with appID and appName,
    // "choose").
    Q_INVOKABLE QVariantList triggerMenuEntries(const QString& presetID) const;
    Q_INVOKABLE void performTrigger(const QString& presetID, const QVariantMap& entry);
    // The "When" picker; items carry "when" (the raw value), the trigger's ticked.
    Q_INVOKABLE QVariantList whenEntries(const QString& presetID) const;
    Q_INVOKABLE void chooseWhen(const QString& presetID, const QVariantMap& entry);

    // Level rows.
    Q_INVOKABLE void setVolume(const QString& presetID, const QString& appID, double volume);
    Q_INVOKABLE void toggleMute(const QString& presetID, const QString& appID);
    Q_INVOKABLE void toggleBoost(const QString& presetID, const QString& appID);
    Q_INVOKABLE void toggleEQ(const QString& presetID, const QString& appID);
    Q_INVOKABLE void removeApp(const QString& presetID, const QString& appID);

    // "Silent while on · Past 100% · Through the EQ", the flags that are set; empty for none.
    static QString levelSummary(const AppVolume& level);
    // The 1-based place of the first preset with the id; 1 when none has it.
    static int presetNumber(const QList<Preset>& presets, const QUuid& id);
    // The known app with the id, else the installed application with it (its display name),
    // else an app named by the id.
    static KnownApp knownApp(const VolumeController& controller, const platform::Applications* applications,
                             const QString& appID);
    // The preset's app ids, by their apps' names in the user's locale, case aside.
    static QStringList sortedAppIDs(const VolumeController& controller,
                                    const platform::Applications* applications, const Preset& preset);
    // Known apps the Add App menu offers: not running or regular, and not in the preset.
    static QList<KnownApp> addCandidates(const VolumeController& controller, const Preset& preset);
    // Known apps the trigger menu offers: not running, or regular.
    static QList<KnownApp> triggerApps(const VolumeController& controller);
    static QString triggerTitle(const std::optional<Preset::Trigger>& trigger);
    static QString triggerSymbol(const std::optional<Preset::Trigger>& trigger);
    static QString whenTitle(Preset::Trigger::When when);
    // The trigger for an app: its condition kept from an app trigger, else "open".
    static Preset::Trigger triggerFor(const std::optional<Preset::Trigger>& current, const QString& appID,
                                      const QString& appName);
    // "System output" for the default output's empty UID, else the output's name.
    static QString outputTitle(const AppOutput& output);

signals:
    void presenterChanged();
    void changed();

private:
    VolumeController* controller() const;
    std::optional<Preset> preset(const QString& presetID) const;
    void refresh();
    PresetGroupItem groupItem(const Preset& preset, const std::optional<QUuid>& activeID, int number) const;
    void addApp(const QUuid& id, const QString& appID);
    void setTriggerApp(const QString& presetID, const QString& appID, const QString& appName);

    platform::Applications* applications_ = nullptr;
    QPointer<AppIconCache> icons_;
    QPointer<SettingsPresenter> presenter_;
    KeyedListModel groups_;
};

} // namespace mufflin
