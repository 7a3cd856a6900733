/*
 * Keeps the preset row in step with the sound model's PresetController. Its signals run update(),
 * which rebuilds the rows, the active name and the save flag from scratch. Presses, saves and menu
 * choices go the other way, straight to the model, and change nothing here themselves; the row
 * follows when the controller signals.
 */
#include "panel/PresetBar.hpp"

#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/NativeMenu.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

QString PresetBarPresenter::buttonHelp(const QString& name, bool isActive) {
    const QString shown = platform::shownName(name);
    return isActive ? shown + QStringLiteral(" is on. Click to turn it off.")
                    : QStringLiteral("Turn on ") + shown;
}

QString PresetBarPresenter::saveHelpFor(const QString& name) {
    return QStringLiteral("Keep these levels in ") + platform::shownName(name) +
           QStringLiteral(". Otherwise they last until it ends.");
}

MenuModel PresetBarPresenter::menuFor(VolumeController& controller, std::function<void()> openPresets) {
    // Weak, as the menu item may be chosen after the controller is gone.
    QPointer<VolumeController> target(&controller);
    return {
        MenuItem::button(QStringLiteral("New Preset from Current Levels"), QString(),
                         [target] {
                             if (target) target->makePreset();
                         }),
        MenuItem::button(QStringLiteral("Edit Presets\u2026"), QString(), std::move(openPresets)),
    };
}

// With A in force, a press on A activates nothing, while a press on B activates B directly, with
// no step through "none".
void PresetBarPresenter::toggle(PresetController& presets, const QUuid& id) {
    const auto active = presets.activePreset();
    if (active && active->id == id)
        presets.activate(std::nullopt);
    else
        presets.activate(id);
}

PresetBarPresenter::PresetBarPresenter(QObject* parent) : QObject(parent) {}

void PresetBarPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    // Only the model now set may drive update(); connections to the former one would redraw the
    // row for changes that are not shown.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    sound_ = sound;
    if (sound_) {
        PresetController* presets = &sound_->presets();
        for (auto signal : {&PresetController::presetsChanged, &PresetController::activeIDChanged,
                            &PresetController::levelsChanged, &PresetController::outputsChanged})
            connections_ << connect(presets, signal, this, &PresetBarPresenter::update);
    }
    emit soundChanged();
    // Also runs for a null model, which clears the rows, the name and the save flag.
    update();
}

void PresetBarPresenter::press(const QString& presetID) {
    const QUuid id(presetID);
    // Text that is no valid UUID parses to a null id and is ignored.
    if (sound_ && !id.isNull()) toggle(sound_->presets(), id);
}

void PresetBarPresenter::save() {
    if (sound_) sound_->presets().saveIntoActive();
}

void PresetBarPresenter::popupMenuBelow(QQuickItem* button) {
    if (!button || !sound_) return;
    QPointer<PresetBarPresenter> self(this);
    // Starts at the button's lower left corner, 4 units further down.
    const QPoint position = button->mapToGlobal(QPointF(0, button->height() + 4)).toPoint();
    NativeMenu::popup(menuFor(sound_->controller(),
                              [self] {
                                  // Emits this presenter's signal rather than opening the page;
                                  // who listens decides how.
                                  if (self) emit self->openPresets();
                              }),
                      position, button->window());
}

void PresetBarPresenter::update() {
    QList<KeyedListModel::Row> rows;
    QString activeName;
    bool showsSave = false;
    if (sound_) {
        const PresetController& presets = sound_->presets();
        const auto active = presets.activePreset();
        int number = 0;
        for (const Preset& preset : presets.presets()) {
            // With no preset in force this is false for each row.
            const bool isActive = active && active->id == preset.id;
            rows << KeyedListModel::Row{
                preset.idText(), QVariant::fromValue(PresetButtonItem{preset, ++number, isActive,
                                                                      buttonHelp(preset.name, isActive)})};
        }
        if (active) {
            activeName = active->name;
            showsSave = presets.isActivePresetModified();
        }
    }
    // hasPresets() counts the rows of the model, so the old answer must be taken before the rows
    // are replaced.
    const bool had = hasPresets();
    buttons_.update(rows);
    // The list model carries row changes itself, so changed() covers only the other properties.
    // Going from 0 presets to 1 emits it; going from 1 to 2 with the same name and save flag does
    // not.
    if (had == hasPresets() && activeName == activeName_ && showsSave == showsSave_) return;
    activeName_ = activeName;
    showsSave_ = showsSave;
    emit changed();
}

} // namespace mufflin
