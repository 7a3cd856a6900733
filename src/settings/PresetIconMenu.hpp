#pragma once
// PresetIconMenu: the icon button at the start of a preset's header row and its panel of
// tiles: "Automatic" (what the preset shows without a choice, and its number), "Apps" (the
// trigger's app, then the preset's apps by id, then every other known app that has an
// icon) and "Symbols" (ten fixed symbols). The tile of the stored icon is the one
// highlighted; choosing a tile stores its icon through PresetController and closes the
// panel. It keeps no copy of the choice: everything is read again from the stored preset.
// Made by the preset's header row over its engine's app icons (ViewServices), or in C++
// over the icons it is given; main thread.

#include "features/Preset.hpp"
#include "model/AppRecords.hpp"
#include "platform/Observed.hpp"
#include "settings/SettingsPresenter.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace mufflin {

// One tile of the panel: the icon it stores (none for the automatic tile), whether it is
// the stored one, its tooltip and what it draws: the preset with that icon (the automatic
// and number tiles), the app, or the symbol; what it does not draw is undefined.
struct PresetIconTile {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(bool isSelected MEMBER isSelected CONSTANT)
    Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
    Q_PROPERTY(QVariant preset READ presetForViews CONSTANT)
    Q_PROPERTY(QVariant app READ appForViews CONSTANT)
    Q_PROPERTY(QVariant symbol READ symbolForViews CONSTANT)

public:
    QString key;
    std::optional<Preset::Icon> icon;
    bool isSelected = false;
    QString tooltip;
    std::optional<Preset> preset;
    std::optional<KnownApp> app;
    std::optional<QString> symbol;

    QVariant presetForViews() const { return platform::forViews(preset); }
    QVariant appForViews() const { return platform::forViews(app); }
    QVariant symbolForViews() const { return platform::forViews(symbol); }
    bool operator==(const PresetIconTile&) const = default;
};

class AppIconCache;
class VolumeController;

class PresetIconMenu : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(PresetIconMenuPresenter)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY changed)
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QList<mufflin::PresetIconTile> automaticTiles READ automaticTiles NOTIFY changed)
    Q_PROPERTY(QList<mufflin::PresetIconTile> appTiles READ appTiles NOTIFY changed)
    Q_PROPERTY(QList<mufflin::PresetIconTile> symbolTiles READ symbolTiles NOTIFY changed)

public:
    static constexpr std::array<const char*, 10> symbols{
        "gamecontroller.fill", "headphones",     "music.note", "film.fill", "mic.fill",
        "phone.fill",          "briefcase.fill", "book.fill",  "moon.fill", "bolt.fill"};
    static constexpr double iconSize = 22;

    // Made by QML: the icons come with classBegin.
    explicit PresetIconMenu(QObject* parent = nullptr);
    // Over `icons`, which outlive it.
    explicit PresetIconMenu(AppIconCache& icons, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);
    QString presetId() const { return presetId_; }
    void setPresetId(const QString& id);
    int number() const { return number_; }
    void setNumber(int number);
    bool isOpen() const { return isOpen_; }

    QList<PresetIconTile> automaticTiles() const;
    QList<PresetIconTile> appTiles() const;
    QList<PresetIconTile> symbolTiles() const;

    Q_INVOKABLE void toggle();
    // The panel went away without a choice.
    Q_INVOKABLE void dismiss();
    // Stores the tile's icon (again, for the tile already chosen) and closes the panel.
    Q_INVOKABLE void choose(const mufflin::PresetIconTile& tile);

    // The known apps offered, in order; hasIcon tells whether an installed application
    // with the id has an icon to show.
    static QList<KnownApp> appChoices(const QList<KnownApp>& knownApps, const Preset& preset,
                                      const std::function<bool(const QString&)>& hasIcon);
    // Whether an app of this id has an icon at the menu's size (an installed application).
    bool hasBundleIcon(const QString& appID) const;

signals:
    void presenterChanged();
    void changed();
    void isOpenChanged();

private:
    VolumeController* controller() const;
    std::optional<Preset> preset() const;
    PresetIconTile tile(const QString& key, const std::optional<Preset::Icon>& icon,
                        const QString& tooltip) const;
    void setOpen(bool open);

    QPointer<AppIconCache> icons_;
    QPointer<SettingsPresenter> presenter_;
    QString presetId_;
    int number_ = 1;
    bool isOpen_ = false;
};

} // namespace mufflin
