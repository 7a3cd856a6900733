/*
 * Holds the global sound settings and the list of known outputs, each of which may have settings
 * of its own, and works out which apply. Reads resolve a SoundTarget to an output's own settings
 * or fall back to the global ones. Most edits pass through change(), which notes the settings in
 * force, lets write() store the edit and calls onChange only if those settings now differ. List
 * edits are made on a copy and handed to setOutputs, so observers and the store see one finished
 * change.
 */
#include "features/OutputProfiles.hpp"

#include "model/SavedData.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

OutputProfiles::OutputProfiles(platform::UserDefaults& store, QObject* parent)
    : QObject(parent), store_(store) {
    const QString key = QLatin1String(storageKey);
    // Loaded first as the fallback: it remains in use when nothing is stored under the key or the
    // stored data cannot be decoded.
    global_ = legacyGlobalSettings(store_);
    if (const auto data = SavedData::storedData(store_, key)) {
        if (const auto stored = Stored::decode(*data)) {
            // Decoding can succeed with some outputs unreadable. Those are reported along with the
            // raw data, and the readable rest is used.
            if (stored->unreadableOutputs > 0)
                SavedData::reportUnreadable(store_, *data, key, stored->unreadableOutputs);
            global_ = stored->global;
            outputs_ = mergeStableKeys(stored->outputs);
        } else {
            SavedData::reportUnreadable(store_, *data, key, std::nullopt);
        }
    }
    keepsAppLevels_ = settings::coerced(settings::keepsAppLevelsPerOutput, store_);
    // The legacy or merged state reaches the store with the first save.
}

OutputProfiles::~OutputProfiles() = default;

void OutputProfiles::setGlobal(const SoundSettings& settings) {
    platform::assignSaved(this, global_, settings, &OutputProfiles::globalChanged, [this] { save(); });
}

void OutputProfiles::setOutputs(const QList<KnownOutput>& outputs) {
    platform::assignSaved(this, outputs_, outputs, &OutputProfiles::outputsChanged, [this] { save(); });
}

void OutputProfiles::setKeepsAppLevels(bool keeps) {
    platform::assignSaved(this, keepsAppLevels_, keeps, &OutputProfiles::keepsAppLevelsChanged,
                          [&] { store_.set(settings::name(settings::keepsAppLevelsPerOutput), keeps); });
    // This flag is kept outside SoundSettings, so comparing the settings before and after would
    // not reveal the change; the call is made directly.
    if (onChange) onChange();
}

void OutputProfiles::setClipboard(const std::optional<SoundSettings>& settings) {
    platform::assignObserved(this, clipboard_, settings, &OutputProfiles::clipboardChanged);
}

// The closure carries its own copy of the state, so a late encoding still writes the values as
// they were at this call and does not need this object.
void OutputProfiles::save() {
    // Encoded when next read or saved: a drag that changes an output's app level writes the
    // profiles at every step.
    store_.setEncoded(QLatin1String(storageKey),
                      [stored = Stored{global_, outputs_, 0}] { return stored.encode(); });
}

// Updates the known outputs first and the current key second, so a newly seen default device is
// already in the list when its settings are looked up. Known entries get a fresh name and symbol
// but keep their own settings; new ones start without any and follow the global settings.
void OutputProfiles::noteDevices(const QList<OutputDevice>& devices,
                                 const std::optional<OutputDevice>& defaultDevice) {
    QList<KnownOutput> outputs = outputs_;
    for (const OutputDevice& device : devices) {
        const QString key = device.key();
        // A device with a data source is listed under the source's name instead of the device's.
        const QString name = device.dataSource ? device.dataSource->name : device.name;
        auto known =
            std::find_if(outputs.begin(), outputs.end(), [&](const KnownOutput& o) { return o.id == key; });
        if (known != outputs.end()) {
            known->name = name;
            known->symbolName = device.symbolName();
        } else {
            outputs.append(KnownOutput{key, name, device.symbolName(), std::nullopt});
        }
    }
    // Outputs that are not present stay known; only forget() removes them.
    if (outputs != outputs_) setOutputs(outputs);

    std::optional<QString> key;
    if (defaultDevice) key = defaultDevice->key();
    // Taken before the key moves. Switching between two outputs that both follow the global
    // settings therefore changes the key without calling onChange.
    const SoundSettings before = settingsInForce();
    if (platform::assignObserved(this, currentKey_, key, &OutputProfiles::currentKeyChanged))
        callBackIfChanged(before);
}

// Names the current output only if it has its own settings; with no default device, an unknown key
// or no own settings, the target is global.
SoundTarget OutputProfiles::currentTarget() const {
    if (currentKey_) {
        const int i = indexOf(*currentKey_);
        if (i >= 0 && outputs_[i].own) return SoundTarget::output(*currentKey_);
    }
    return SoundTarget::global();
}

std::optional<KnownOutput> OutputProfiles::knownOutput(const QString& key) const {
    const int i = indexOf(key);
    if (i < 0) return std::nullopt;
    return outputs_[i];
}

SoundTarget OutputProfiles::target(const OutputDevice& device) const {
    const QString key = device.key();
    const auto known = knownOutput(key);
    return known && known->own ? SoundTarget::output(key) : SoundTarget::global();
}

OutputSound::Tone OutputProfiles::tone(const std::optional<OutputDevice>& awayTo) const {
    // An app played on another output follows that output's boost and equaliser.
    const SoundSettings chosen = settings(awayTo ? target(*awayTo) : currentTarget());
    return Tone{chosen.isLouder, chosen.boostAmount, chosen.isEQOn, chosen.eq};
}

// Needs both the option and an output with its own settings, since global is not tied to one
// output.
bool OutputProfiles::keepsCurrentAppLevels() const {
    return keepsAppLevels_ && !currentTarget().isGlobal();
}

std::optional<AppLevels> OutputProfiles::currentAppLevels() const {
    return settings(currentTarget()).appLevels;
}

void OutputProfiles::setCurrentAppLevels(const AppLevels& levels) {
    // The volume model applies the app whose level it writes here: no call back, which would
    // apply every app again at each step of a drag.
    write(currentTarget(), [levels](SoundSettings& settings) { settings.appLevels = levels; });
}

// An output target without own settings, or with a key no longer known, reads as global, so
// callers need not check first.
SoundSettings OutputProfiles::settings(const SoundTarget& target) const {
    if (const auto& key = target.outputKey()) {
        const int i = indexOf(*key);
        if (i >= 0 && outputs_[i].own) return *outputs_[i].own;
    }
    return global_;
}

void OutputProfiles::toggleLouder(const SoundTarget& target) {
    change(target, [](SoundSettings& s) { s.isLouder = !s.isLouder; });
}

void OutputProfiles::toggleEQ(const SoundTarget& target) {
    change(target, [](SoundSettings& s) { s.isEQOn = !s.isEQOn; });
}

void OutputProfiles::paste(const SoundSettings& settings, const SoundTarget& target) {
    const bool isGlobal = target.isGlobal();
    change(target, [&](SoundSettings& s) {
        s.isLouder = settings.isLouder;
        s.boostAmount = settings.boostAmount;
        s.isEQOn = settings.isEQOn;
        s.eq = settings.eq;
        // Pasting to global clears its app levels. Pasting to an output replaces its levels only
        // if the copied settings carry some; otherwise it keeps those it has.
        if (isGlobal)
            s.appLevels.reset();
        else if (settings.appLevels)
            s.appLevels = settings.appLevels;
    });
}

void OutputProfiles::applyEQPreset(EQPreset preset, const SoundTarget& target) {
    change(target, [preset](SoundSettings& s) { s.eq = eqpreset::eq(preset); });
}

void OutputProfiles::update(const SoundTarget& target, const std::function<void(SoundSettings&)>& change) {
    // The parameter hides the method of the same name, so this-> is needed to reach the method.
    this->change(target, change);
}

void OutputProfiles::change(const SoundTarget& target, const std::function<void(SoundSettings&)>& change) {
    // Must be read before write(). Editing an output that is not in use is saved, but the settings
    // in force stay equal and nothing is called back.
    const SoundSettings before = settingsInForce();
    if (write(target, change)) callBackIfChanged(before);
}

// Stores an edit without calling onChange, and returns false, changing nothing, for an unknown
// output. An output without its own settings starts from a copy of global: if global has louder
// off, toggling it there gives that output louder on while global stays off.
bool OutputProfiles::write(const SoundTarget& target, const std::function<void(SoundSettings&)>& change) {
    if (const auto& key = target.outputKey()) {
        const int i = indexOf(*key);
        if (i < 0) return false;
        QList<KnownOutput> outputs = outputs_;
        // The first change aimed at an output gives it settings of its own.
        SoundSettings settings = outputs[i].own.value_or(global_);
        change(settings);
        outputs[i].own = settings;
        setOutputs(outputs);
    } else {
        SoundSettings settings = global_;
        change(settings);
        setGlobal(settings);
    }
    return true;
}

// Removes the app from every output's own levels in one pass and saves once. Levels left empty
// stay present as an empty set; if no output held the app, nothing is saved.
void OutputProfiles::removeAppLevel(const QString& appID) {
    const SoundSettings before = settingsInForce();
    QList<KnownOutput> outputs = outputs_;
    bool held = false;
    for (KnownOutput& output : outputs) {
        if (output.own && output.own->appLevels && output.own->appLevels->remove(appID) > 0) held = true;
    }
    if (!held) return;
    setOutputs(outputs);
    callBackIfChanged(before);
}

void OutputProfiles::setOwnSettings(bool on, const QString& key) {
    const int i = indexOf(key);
    // An unknown key or a state already in place is left alone, so turning this on twice does not
    // overwrite the output's settings with global ones.
    if (i < 0 || outputs_[i].own.has_value() == on) return;
    const SoundSettings before = settingsInForce();
    QList<KnownOutput> outputs = outputs_;
    if (on)
        outputs[i].own = global_;
    else
        outputs[i].own.reset();
    // Turning it on copies global, so the sound stays as it was; turning it off discards the
    // output's own settings and may change it.
    setOutputs(outputs);
    callBackIfChanged(before);
}

void OutputProfiles::applyToAll(const SoundTarget& target) {
    // Copied before anything is written, because setGlobal would change the source when the target
    // resolves to global.
    const SoundSettings source = settings(target);
    const SoundSettings before = settingsInForce();
    SoundSettings global = source;
    // App levels are not spread: global loses its levels, and each output with its own settings
    // keeps the ones it had.
    global.appLevels.reset();
    setGlobal(global);
    QList<KnownOutput> outputs = outputs_;
    for (KnownOutput& output : outputs) {
        if (!output.own) continue; // follows global already
        output.own->isLouder = source.isLouder;
        output.own->boostAmount = source.boostAmount;
        output.own->isEQOn = source.isEQOn;
        output.own->eq = source.eq;
    }
    setOutputs(outputs);
    // Called once after both writes, so onChange never sees global updated and the outputs not
    // yet.
    callBackIfChanged(before);
}

void OutputProfiles::forget(const QString& key) {
    // The current output cannot be forgotten, so the settings in force are unaffected and no call
    // back is needed. Any other output that is still connected is added again, without own
    // settings, when noteDevices next lists it.
    if (currentKey_ == key) return;
    QList<KnownOutput> outputs = outputs_;
    outputs.removeIf([&](const KnownOutput& o) { return o.id == key; });
    setOutputs(outputs);
}

// Returns -1 for an unknown key. The index is good only until the list next changes, so callers
// look it up anew.
int OutputProfiles::indexOf(const QString& key) const {
    for (int i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].id == key) return i;
    return -1;
}

void OutputProfiles::callBackIfChanged(const SoundSettings& before) {
    // onChange may be empty; the comparison covers the app levels as well as the tone.
    if (settingsInForce() != before && onChange) onChange();
}

} // namespace mufflin
