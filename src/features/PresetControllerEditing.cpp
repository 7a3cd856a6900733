#include "features/PresetController.hpp"

#include "model/HotKeys.hpp"

#include <algorithm>

// The editing and the deletion of single presets; switching is in PresetController.cpp.

namespace mufflin {

void PresetController::setContents(const QUuid& id, const AppLevels& levels, const AppOutputs& outputs) {
    edit(id, [&](Preset& preset) {
        preset.levels = levels;
        preset.outputs = outputs;
    });
}

void PresetController::edit(const QUuid& presetID, const std::function<void(Preset&)>& change) {
    // A copy: the caller's id may live in the list that this edit replaces.
    const QUuid id = presetID;
    const auto found =
        std::find_if(presets_.begin(), presets_.end(), [&](const Preset& p) { return p.id == id; });
    if (found == presets_.end()) return;
    const qsizetype index = found - presets_.begin();
    const Preset before = presets_[index];

    QList<Preset> presets = presets_;
    change(presets[index]);
    // A copy: observers of the list run inside setPresets.
    const Preset after = presets[index];
    setPresets(presets);

    if (after.trigger != before.trigger) {
        triggeredSince_.removeIf([&](const auto& entry) { return entry.first == id; });
        dismissed_.remove(id);
        if (manual_ && manual_->id == id) manual_.reset();
    }

    if (activeID_ == id) {
        // Only entries whose stored value changed reach the live state, so changes made in
        // the panel since the preset came on are kept.
        const auto merge = [](auto live, const auto& old, const auto& now) {
            auto ids = old.keys();
            ids.append(now.keys());
            for (const QString& appID : ids) {
                const auto was = old.constFind(appID), is = now.constFind(appID);
                const bool wasThere = was != old.constEnd(), isThere = is != now.constEnd();
                if (wasThere == isThere && (!isThere || *was == *is)) continue;
                if (isThere)
                    live.insert(appID, *is);
                else
                    live.remove(appID);
            }
            return live;
        };
        const AppLevels levels = merge(levels_, before.levels, after.levels);
        const AppOutputs outputs = merge(outputs_, before.outputs, after.outputs);
        if (levels != levels_ || outputs != outputs_) {
            setLevels(levels);
            setOutputs(outputs);
            if (onChange) onChange();
        }
    }
    evaluateTriggers();
}

void PresetController::rename(const QUuid& id, const QString& name) {
    edit(id, [&](Preset& preset) { preset.name = name; });
}

void PresetController::updateLevel(const QUuid& id, const QString& appID,
                                   const std::function<void(AppVolume&)>& change) {
    edit(id, [&](Preset& preset) { preset.changeLevel(appID, change); });
}

void PresetController::removeApp(const QUuid& id, const QString& appID) {
    edit(id, [&](Preset& preset) {
        preset.levels.remove(appID);
        preset.outputs.remove(appID);
    });
}

void PresetController::addApp(const QUuid& id, const QString& appID, const AppVolume& level) {
    edit(id, [&](Preset& preset) { preset.levels.insert(appID, level); });
}

void PresetController::setIcon(const QUuid& id, const std::optional<Preset::Icon>& icon) {
    edit(id, [&](Preset& preset) { preset.icon = icon; });
}

void PresetController::setTrigger(const QUuid& id, const std::optional<Preset::Trigger>& trigger) {
    edit(id, [&](Preset& preset) { preset.trigger = trigger; });
}

void PresetController::setTriggerWhen(const QUuid& id, Preset::Trigger::When when) {
    edit(id, [&](Preset& preset) {
        if (preset.trigger) preset.trigger->when = when;
    });
}

void PresetController::deletePreset(const QUuid& presetID) {
    const QUuid id = presetID; // the caller's may live in the list this replaces
    QList<Preset> presets = presets_;
    presets.removeIf([&](const Preset& preset) { return preset.id == id; });
    setPresets(presets);
    HotKeys::setShortcut(store_, std::nullopt, HotKeys::Target::preset(id));
    if (manual_ && manual_->id == id) manual_.reset();
    // The active id, the live state and the trigger bookkeeping are left to the evaluation:
    // it drops the gone preset and puts what is due in force.
    evaluateTriggers();
}

} // namespace mufflin
