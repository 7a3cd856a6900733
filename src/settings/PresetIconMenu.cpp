#include "settings/PresetIconMenu.hpp"

#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "toolkit/AppIconCache.hpp"

#include <QSet>

#include <algorithm>

namespace mufflin {

PresetIconMenu::PresetIconMenu(QObject* parent) : QObject(parent) {}

void PresetIconMenu::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    if (VolumeController* old = controller()) {
        old->disconnect(this);
        presenter_->presets()->disconnect(this);
    }
    presenter_ = presenter;
    if (VolumeController* c = controller()) {
        for (auto signal : {&VolumeController::knownAppNamesChanged, &VolumeController::pinnedAppsChanged,
                            &VolumeController::playingAppsChanged, &VolumeController::silentAppsChanged,
                            &VolumeController::hiddenAppsChanged, &VolumeController::volumesChanged})
            connect(c, signal, this, &PresetIconMenu::changed);
        connect(presenter_->presets(), &PresetController::presetsChanged, this, &PresetIconMenu::changed);
    }
    emit presenterChanged();
    emit changed();
}

void PresetIconMenu::setPresetId(const QString& id) {
    if (presetId_ == id) return;
    presetId_ = id;
    emit changed();
}

void PresetIconMenu::setNumber(int number) {
    if (number_ == number) return;
    number_ = number;
    emit changed();
}

VolumeController* PresetIconMenu::controller() const {
    return presenter_ ? presenter_->controller() : nullptr;
}

std::optional<Preset> PresetIconMenu::preset() const {
    VolumeController* c = controller();
    const QUuid id = QUuid::fromString(presetId_);
    if (!c || id.isNull()) return std::nullopt;
    for (const Preset& p : presenter_->presets()->presets())
        if (p.id == id) return p;
    return std::nullopt;
}

QVariantMap PresetIconMenu::tile(const QString& key, const std::optional<Preset::Icon>& icon,
                                 const QString& tooltip) const {
    const auto p = preset();
    return {{QStringLiteral("key"), key},
            {QStringLiteral("iconKind"), icon ? icon->kindName() : QString()},
            {QStringLiteral("iconValue"), icon ? icon->value : QString()},
            {QStringLiteral("isSelected"), p && p->icon == icon},
            {QStringLiteral("tooltip"), tooltip}};
}

QVariantList PresetIconMenu::automaticTiles() const {
    const auto p = preset();
    if (!p) return {};
    QVariantList list;
    for (const auto& icon : {std::optional<Preset::Icon>(), std::optional(Preset::Icon::number())}) {
        Preset drawn = *p;
        drawn.icon = icon;
        QVariantMap t =
            icon ? tile(QStringLiteral("number"), icon, QStringLiteral("Number ") + QString::number(number_))
                 : tile(QStringLiteral("automatic"), icon,
                        QStringLiteral("The app that turns it on, else its number"));
        t.insert(QStringLiteral("preset"), QVariant::fromValue(drawn));
        list << t;
    }
    return list;
}

QVariantList PresetIconMenu::appTiles() const {
    const auto p = preset();
    VolumeController* c = controller();
    if (!p || !c) return {};
    QVariantList list;
    for (const KnownApp& app : appChoices(c->knownApps(), *p, hasBundleIcon)) {
        QVariantMap t = tile(QStringLiteral("app:") + app.id, Preset::Icon::app(app.id), app.name);
        t.insert(QStringLiteral("app"), QVariantMap{{QStringLiteral("id"), app.id},
                                                    {QStringLiteral("isRunning"), app.isRunning()},
                                                    {QStringLiteral("pid"), app.app ? app.app->pid : 0}});
        list << t;
    }
    return list;
}

QVariantList PresetIconMenu::symbolTiles() const {
    if (!preset()) return {};
    QVariantList list;
    for (const char* name : symbols) {
        QVariantMap t = tile(QStringLiteral("symbol:") + QLatin1String(name),
                             Preset::Icon::symbol(QLatin1String(name)), {});
        t.insert(QStringLiteral("symbol"), QLatin1String(name));
        list << t;
    }
    return list;
}

void PresetIconMenu::setOpen(bool open) {
    if (isOpen_ == open) return;
    isOpen_ = open;
    emit isOpenChanged();
}

void PresetIconMenu::toggle() {
    setOpen(!isOpen_);
}

void PresetIconMenu::dismiss() {
    setOpen(false);
}

void PresetIconMenu::choose(const QVariantMap& tile) {
    VolumeController* c = controller();
    const auto p = preset();
    if (c && p) {
        const QString kind = tile.value(QStringLiteral("iconKind")).toString();
        const QString value = tile.value(QStringLiteral("iconValue")).toString();
        std::optional<Preset::Icon> icon;
        if (kind == QLatin1String("number"))
            icon = Preset::Icon::number();
        else if (kind == QLatin1String("app"))
            icon = Preset::Icon::app(value);
        else if (kind == QLatin1String("symbol"))
            icon = Preset::Icon::symbol(value);
        presenter_->presets()->setIcon(p->id, icon);
    }
    setOpen(false);
}

QList<KnownApp> PresetIconMenu::appChoices(const QList<KnownApp>& knownApps, const Preset& preset,
                                           const std::function<bool(const QString&)>& hasIcon) {
    QList<KnownApp> kept;
    for (const KnownApp& app : knownApps)
        if ((!app.app || app.app->isRegularApp) && hasIcon(app.id)) kept << app;

    QStringList first;
    if (preset.trigger) first << preset.trigger->appID;
    QStringList own = preset.levels.keys();
    std::sort(own.begin(), own.end()); // by id, not by name
    first << own;

    QList<KnownApp> result;
    QSet<QString> seen;
    const auto take = [&](const KnownApp& app) {
        if (seen.contains(app.id)) return;
        seen.insert(app.id);
        result << app;
    };
    for (const QString& id : first) {
        const auto found =
            std::find_if(kept.cbegin(), kept.cend(), [&](const KnownApp& app) { return app.id == id; });
        if (found != kept.cend()) take(*found);
    }
    const QSet<QString> firstIDs(first.cbegin(), first.cend());
    for (const KnownApp& app : kept)
        if (!firstIDs.contains(app.id)) take(app);
    return result;
}

bool PresetIconMenu::hasBundleIcon(const QString& appID) {
    return AppIconCache::shared().bundleIcon(appID, iconSize).has_value();
}

} // namespace mufflin
