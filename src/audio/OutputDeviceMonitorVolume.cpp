// Volume, mute, watched levels and remembered volumes.
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/MainThread.hpp"

#include "platform/UserDefaults.hpp"
#include "platform/hal/AudioServer.hpp"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace mufflin {

namespace hal = platform::hal;

namespace {

constexpr PropertyAddress volumeAddress(std::uint32_t element) {
    return {hal::kVolumeScalar, hal::kScopeOutput, element};
}
// Mute is addressed on the main element alone, so a device that offers it only per channel reads
// as unmuted and counts as unable to mute.
constexpr PropertyAddress muteAddress{hal::kMute, hal::kScopeOutput, hal::kMainElement};

// A missing property, a failed query and a read-only property all give false, so callers need no
// error handling of their own.
bool isSettable(AudioObjectID device, const PropertyAddress& address) {
    if (!hal::hasProperty(device, address)) return false;
    bool settable = false;
    return hal::isPropertySettable(device, address, &settable) == hal::kNoError && settable;
}

// Whole percent, cut toward zero, for the log.
long percent(float volume) {
    return long(volume * 100.0f);
}

} // namespace

// ---- Device readers -------------------------------------------------------------------

std::optional<float> OutputDeviceMonitor::readVolumeChannel(std::uint32_t element, AudioObjectID device) {
    return readFourByteProperty<float>(device, volumeAddress(element));
}

std::optional<float> OutputDeviceMonitor::readDeviceVolume(AudioObjectID device) {
    const auto left = readVolumeChannel(1, device);
    const auto right = readVolumeChannel(2, device);
    if (const auto main = readVolumeChannel(hal::kMainElement, device)) return main;
    if (left && right) return (*left + *right) / 2;
    if (left) return left;
    return right;
}

// An unreadable mute counts as unmuted, so a device without one is never treated as muted.
bool OutputDeviceMonitor::readDeviceMuted(AudioObjectID device) {
    return readFourByteProperty<std::uint32_t>(device, muteAddress).value_or(0) != 0;
}

// Gives the main element alone when it is settable, so setVolume does not also write the channels
// beneath it. An empty result means the volume cannot be changed.
std::vector<std::uint32_t> OutputDeviceMonitor::settableVolumeChannels(AudioObjectID device) {
    if (isSettable(device, volumeAddress(hal::kMainElement))) return {hal::kMainElement};
    std::vector<std::uint32_t> channels;
    for (std::uint32_t element : {1u, 2u})
        if (isSettable(device, volumeAddress(element))) channels.push_back(element);
    return channels;
}

bool OutputDeviceMonitor::deviceCanMute(AudioObjectID device) {
    return isSettable(device, muteAddress);
}

// ---- The default output's level -------------------------------------------------------

void OutputDeviceMonitor::readDefaultLevel() {
    const AudioObjectID device = defaultDeviceID_;
    using platform::assignObserved;
    // A default device whose volume cannot be read is shown at full level.
    assignObserved(this, outputVolume_, readDeviceVolume(device).value_or(1.0f),
                   &OutputDeviceMonitor::outputVolumeChanged);
    const bool muted = readDeviceMuted(device);
    assignObserved(this, isOutputMuted_, muted, &OutputDeviceMonitor::isOutputMutedChanged);
    // Seeing the device unmuted ends the held state, and setVolume may then unmute the default
    // output again.
    if (!muted) setIsMuteHeld(false);
    assignObserved(this, canSetVolume_, !settableVolumeChannels(device).empty(),
                   &OutputDeviceMonitor::canSetVolumeChanged);
    assignObserved(this, canMute_, deviceCanMute(device), &OutputDeviceMonitor::canMuteChanged);
    const auto known = std::find_if(devices_.cbegin(), devices_.cend(),
                                    [&](const OutputDevice& d) { return d.id == device; });
    // Only a device listed in devices_ is remembered, since the store is keyed by key() and not by
    // the audio object's ID.
    if (known != devices_.cend()) rememberVolume(*known);
    // A copy: an observer may add another.
    const auto observers = volumeObservers;
    for (const auto& observer : observers)
        if (observer) observer();
}

void OutputDeviceMonitor::setIsMuteHeld(bool held) {
    platform::assignObserved(this, isMuteHeld_, held, &OutputDeviceMonitor::isMuteHeldChanged);
}

// ---- Changing volume and mute ---------------------------------------------------------

void OutputDeviceMonitor::setVolume(AudioObjectID device, bool unmute, float volume) {
    platform::assertMainThread();
    // The device gets the clamped level, so 1.4 is written as 1.0. The tests below can use the raw
    // value because clamping does not change whether it is above zero.
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    for (std::uint32_t element : settableVolumeChannels(device))
        hal::setPropertyData(device, volumeAddress(element), sizeof clamped, &clamped);

    // Level zero also mutes, whatever the unmute argument says. The level is written first, so an
    // unmute further down brings sound back at the new level and not the old one.
    if (volume <= 0 && !readDeviceMuted(device)) setMuted(true, device);
    if (unmute && volume > 0 && readDeviceMuted(device)) {
        const bool isDefault = device == defaultDeviceID_;
        // The default output was muted again after an earlier unmute, so the new level is kept but
        // the mute is left alone.
        if (isDefault && isMuteHeld_) return;
        setMuted(false, device);
        if (isDefault) startHeldCheck(device);
    }
}

void OutputDeviceMonitor::setMuted(bool muted, AudioObjectID device) {
    platform::assertMainThread();
    // A mute made here must end the pending check, which would otherwise find the device muted and
    // take that for a mute from elsewhere. This happens even if the device cannot mute.
    if (muted && device == defaultDeviceID_) heldCheck_.cancel();
    if (!deviceCanMute(device)) return;
    const std::uint32_t value = muted ? 1 : 0;
    hal::setPropertyData(device, muteAddress, sizeof value, &value);
}

void OutputDeviceMonitor::startHeldCheck(AudioObjectID device) {
    heldCheck_ = runHeldCheck(QPointer<OutputDeviceMonitor>(this), device);
}

// Static, with a QPointer in place of this, because the monitor may be destroyed during the sleep.
// No member may be touched until self has been tested.
Task OutputDeviceMonitor::runHeldCheck(QPointer<OutputDeviceMonitor> self, AudioObjectID device) {
    const bool slept = co_await sleepFor(heldCheckDelay);
    if (!slept || !self) co_return;
    // The result counts only if the same device is still the default and is muted again. A switch
    // of output during the delay makes the check meaningless.
    if (device != self->defaultDeviceID_ || !readDeviceMuted(device) || self->isMuteHeld_) co_return;
    log().notice(QStringLiteral("The output was muted again straight after unmuting; leaving it muted"));
    self->setIsMuteHeld(true);
}

void OutputDeviceMonitor::setVolumeFromPanel(AudioObjectID device, float volume) {
    // Raising the level withdraws a mute chosen in the panel, so prepareDevice will not keep the
    // device muted later. Level zero leaves that record as it is.
    if (volume > 0) setMutedInPanel(device, false);
    setVolume(device, true, volume);
}

// Records the choice as well as applying it, which lets prepareDevice tell a mute made in the
// panel from one made elsewhere.
void OutputDeviceMonitor::setMutedFromPanel(bool muted, AudioObjectID device) {
    setMutedInPanel(device, muted);
    setMuted(muted, device);
}

void OutputDeviceMonitor::setMutedInPanel(AudioObjectID device, bool muted) {
    QSet<AudioObjectID> devices = mutedInPanel_;
    if (muted)
        devices.insert(device);
    else
        devices.remove(device);
    platform::assignObserved(this, mutedInPanel_, devices, &OutputDeviceMonitor::mutedInPanelChanged);
}

// ---- Watched levels -------------------------------------------------------------------

void OutputDeviceMonitor::watchLevels(const QSet<AudioObjectID>& devices) {
    platform::assertMainThread();
    // Levels are edited in a copy and assigned once, so dropping several devices does not publish
    // each step.
    QHash<AudioObjectID, OutputLevel> kept = levels_;
    for (auto it = levelListeners_.begin(); it != levelListeners_.end();) {
        if (devices.contains(it->first)) {
            ++it;
            continue;
        }
        kept.remove(it->first);
        it = levelListeners_.erase(it);
    }
    platform::assignObserved(this, levels_, kept, &OutputDeviceMonitor::levelsChanged);

    const auto read = [](OutputDeviceMonitor& m, AudioObjectID device) { m.readLevel(device); };
    for (AudioObjectID device : devices) {
        // A device already watched keeps its listeners and its last level; only new ones are set
        // up and read.
        if (levelListeners_.contains(device)) continue;
        Listeners listeners;
        for (std::uint32_t element : {0u, 1u, 2u})
            listeners.push_back(listen(device, volumeAddress(element), read));
        listeners.push_back(listen(device, muteAddress, read));
        // The entry must exist before readLevel runs, because readLevel ignores devices without
        // one. Listening before the first read also means a change in between is not missed.
        levelListeners_.emplace(device, std::move(listeners));
        readLevel(device);
    }
}

void OutputDeviceMonitor::readLevel(AudioObjectID device) {
    // Keeps a call for a device no longer watched from putting its level back into levels_.
    if (!levelListeners_.contains(device)) return;
    OutputLevel level;
    // The volume is filled in only when it can be set, so a readable but fixed level is not
    // reported.
    if (!settableVolumeChannels(device).empty()) level.volume = readDeviceVolume(device);
    level.isMuted = readDeviceMuted(device);
    level.canMute = deviceCanMute(device);
    QHash<AudioObjectID, OutputLevel> levels = levels_;
    levels.insert(device, level);
    platform::assignObserved(this, levels_, levels, &OutputDeviceMonitor::levelsChanged);
}

// ---- Remembered volumes ---------------------------------------------------------------

void OutputDeviceMonitor::loadRememberedVolumes() {
    // An entry that is not a number costs only itself.
    const auto stored =
        store_.dictionaryValue(QString::fromLatin1(outputVolumesKey), platform::UserDefaults::Kind::Number);
    // With nothing stored, the volumes already in memory stay.
    if (!stored) return;
    QHash<QString, float> volumes;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it)
        volumes.insert(it.key(), it.value().toFloat());
    rememberedVolumes_ = std::move(volumes);
}

void OutputDeviceMonitor::rememberVolume(const OutputDevice& device) {
    platform::assertMainThread();
    const auto volume = readDeviceVolume(device.id);
    // Silence and muted levels are not remembered, so prepareDevice never restores a device to
    // zero.
    if (!volume || *volume <= 0 || readDeviceMuted(device.id)) return;
    const QString key = device.key();
    const auto known = rememberedVolumes_.constFind(key);
    // Tiny differences do not cause a write: with 0.5 remembered, 0.5004 is ignored and 0.51 is
    // stored.
    if (known != rememberedVolumes_.cend() && std::abs(*known - *volume) < 0.001f) return;
    rememberedVolumes_.insert(key, *volume);
    // The whole map is written each time, so entries for devices not connected now survive.
    QVariantMap stored;
    for (auto it = rememberedVolumes_.cbegin(); it != rememberedVolumes_.cend(); ++it)
        stored.insert(it.key(), double(it.value()));
    store_.set(QString::fromLatin1(outputVolumesKey), stored);
}

// The fallback level for a device with no remembered volume, held between 0.1 and 0.8: a stored
// 0.05 gives 0.1, 0.9 gives 0.8, and no entry gives 0.3.
float OutputDeviceMonitor::safeVolume(const platform::UserDefaults& defaults) {
    const QString key = QStringLiteral("breakVolume");
    if (!defaults.contains(key)) return 0.3f;
    const double stored = defaults.doubleForKey(key);
    if (stored <= 0.1) return 0.1f;
    if (stored > 0.8) return 0.8f;
    return float(stored);
}

void OutputDeviceMonitor::prepareDevice(const OutputDevice& device) {
    platform::assertMainThread();
    const auto current = readDeviceVolume(device.id);
    if (!current) return;
    const auto remembered = rememberedVolumes_.constFind(device.key());
    const float target = remembered != rememberedVolumes_.cend() ? *remembered : safeVolume(store_);

    const bool muted = readDeviceMuted(device.id);
    // An unmuted device cannot still be muted by the panel, so a stale record is dropped before it
    // is consulted.
    if (!muted) setMutedInPanel(device.id, false);
    const bool heldByPanel = mutedInPanel_.contains(device.id);

    const bool silent = *current == 0;
    const bool tooLoud = *current > target + 0.01f;
    // A quiet but audible device is not raised. With a target of 0.3, a level of 0.2 or 0.305
    // stays and 0.5 comes down to 0.3. A mute from outside the panel also leads on to setVolume,
    // even at a fitting level.
    if (!silent && !tooLoud && !(muted && !heldByPanel)) return;

    // One pass, so a device name with a "%" in it stays as it is.
    log().notice(QStringLiteral("Setting %1 to %2% before sound moves to it (was %3%)")
                     .arg(device.name, QString::number(percent(target)), QString::number(percent(*current))));
    // A mute chosen in the panel survives, with only the level beneath it changed. Other mutes are
    // lifted, unless the default output's mute is held.
    setVolume(device.id, !heldByPanel, target);
}

} // namespace mufflin
