/*
 * Builds the tiles of a preset's icon panel and stores the one chosen. The three tile lists are
 * worked out at each read from the preset found by presetId_, and `changed` tells the view to read
 * them again after a new presenter, id or number, or when the controller's apps or the presets
 * change. A choice goes through `choose` to the PresetController and is not marked here; the
 * highlight follows from comparing stored icons in `tile`.
 */
#include "settings/PresetIconMenu.hpp"

#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/ViewServices.hpp"

#include <QSet>

#include <algorithm>

namespace mufflin {

PresetIconMenu::PresetIconMenu(QObject* parent) : QObject(parent) {}

PresetIconMenu::PresetIconMenu(AppIconCache& icons, QObject* parent) : QObject(parent), icons_(&icons) {}

// QML calls this before it sets properties, so the icons are there by the time the app tiles are
// first read through a binding.
void PresetIconMenu::classBegin() {
    icons_ = &ViewServices::of(*this).icons();
}

void PresetIconMenu::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    // The old presenter has to be let go before presenter_ is overwritten, because controller()
    // and presets() are reached through it. Otherwise its signals would still arrive here.
    if (VolumeController* old = controller()) {
        old->disconnect(this);
        presenter_->presets()->disconnect(this);
    }
    presenter_ = presenter;
    if (VolumeController* c = controller()) {
        connect(c, &VolumeController::listRefreshed, this, &PresetIconMenu::changed);
        connect(c, &VolumeController::appChanged, this, &PresetIconMenu::changed);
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
    // Text that is no UUID parses to a null id and gives no preset, the same result as an id that
    // is not in the list.
    if (!c || id.isNull()) return std::nullopt;
    for (const Preset& p : presenter_->presets()->presets())
        if (p.id == id) return p;
    return std::nullopt;
}

PresetIconTile PresetIconMenu::tile(const QString& key, const std::optional<Preset::Icon>& icon,
                                    const QString& tooltip) const {
    const auto p = preset();
    PresetIconTile t;
    t.key = key;
    t.icon = icon;
    // Two empty optionals compare equal, so the automatic tile is the selected one when the preset
    // stores no icon.
    t.isSelected = p && p->icon == icon;
    t.tooltip = tooltip;
    return t;
}

QList<PresetIconTile> PresetIconMenu::automaticTiles() const {
    const auto p = preset();
    if (!p) return {};
    QList<PresetIconTile> list;
    for (const auto& icon : {std::optional<Preset::Icon>(), std::optional(Preset::Icon::number())}) {
        // A copy gets the tile's icon just so the view can draw the preset as it would look; the
        // stored preset stays as it is.
        Preset drawn = *p;
        drawn.icon = icon;
        PresetIconTile t =
            icon ? tile(QStringLiteral("number"), icon, QStringLiteral("Number ") + QString::number(number_))
                 : tile(QStringLiteral("automatic"), icon,
                        QStringLiteral("The app that turns it on, else its number"));
        t.preset = drawn;
        list << t;
    }
    return list;
}

QList<PresetIconTile> PresetIconMenu::appTiles() const {
    const auto p = preset();
    VolumeController* c = controller();
    if (!p || !c) return {};
    QList<PresetIconTile> list;
    for (const KnownApp& app :
         appChoices(c->knownApps(), *p, [this](const QString& id) { return hasBundleIcon(id); })) {
        PresetIconTile t =
            tile(QStringLiteral("app:") + app.id, Preset::Icon::app(app.id), platform::shownName(app.name));
        t.app = app;
        list << t;
    }
    return list;
}

QList<PresetIconTile> PresetIconMenu::symbolTiles() const {
    if (!preset()) return {};
    QList<PresetIconTile> list;
    for (const char* name : symbols) {
        PresetIconTile t = tile(QStringLiteral("symbol:") + QLatin1String(name),
                                Preset::Icon::symbol(QLatin1String(name)), {});
        t.symbol = QLatin1String(name);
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

void PresetIconMenu::choose(const PresetIconTile& tile) {
    VolumeController* c = controller();
    // The preset is looked up again, so if it was deleted while the panel was open nothing is
    // stored and the panel still closes.
    if (const auto p = preset(); c && p) presenter_->presets()->setIcon(p->id, tile.icon);
    setOpen(false);
}

// Filters first, then orders. With trigger B, levels A, B and C, and known apps D, C, B, A that
// all pass the filter, `first` is B, A, B, C and the result is B, A, C, D.
QList<KnownApp> PresetIconMenu::appChoices(const QList<KnownApp>& knownApps, const Preset& preset,
                                           const std::function<bool(const QString&)>& hasIcon) {
    QList<KnownApp> kept;
    // An entry without an app record passes the first test; one with a record must be a regular
    // app. The icon test applies to both, so even the trigger's app is left out when it has no
    // icon.
    for (const KnownApp& app : knownApps)
        if ((!app.app || app.app->isRegularApp) && hasIcon(app.id)) kept << app;

    QStringList first;
    if (preset.trigger) first << preset.trigger->appID;
    QStringList own = preset.levels.keys();
    std::sort(own.begin(), own.end()); // by id, not by name
    first << own;

    QList<KnownApp> result;
    QSet<QString> seen;
    // The trigger's app is often among the preset's levels too; `seen` keeps it to a single tile,
    // at its first place.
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
    // The remaining apps keep the order of the known list.
    for (const KnownApp& app : kept)
        if (!firstIDs.contains(app.id)) take(app);
    return result;
}

// False while there is no icon cache, which leaves the app tiles empty.
bool PresetIconMenu::hasBundleIcon(const QString& appID) const {
    return icons_ && icons_->bundleIcon(appID, iconSize).has_value();
}

} // namespace mufflin
