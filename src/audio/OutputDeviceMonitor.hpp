#pragma once
// OutputDeviceMonitor: the audio output devices and the system's default output, kept
// current by audio-server listeners, plus the default output's volume and mute, a level
// for every output the panel shows, and each output's remembered volume.
//
// It tells its owner when the default output changes (onDefaultDeviceChange) and after
// every refresh of the list (onOutputChange); views observe its properties, whose signals
// fire only when a value changes. It changes the default output and a device's volume and
// mute, notices when the system mutes the default output again right after an unmute
// (isMuteHeld), remembers each output's last volume under its device key ("outputVolumes"),
// and before sound moves to an output sets it back to a safe volume when it is silent, too
// loud or muted.
//
// Created once at start-up, right after AudioProcessMonitor, and owned by the volume
// model; the tray icon, the panel and the welcome window hold it too. Its refresh and
// its changes assert the main thread.
//
// Split by concern: OutputDeviceMonitor.cpp (the device list and the default output) and
// OutputDeviceMonitorVolume.cpp (volume, mute, levels and remembered volumes).

#include "audio/CoreAudioHelpers.hpp"
#include "audio/OutputDevice.hpp"
#include "platform/Log.hpp"
#include "platform/Observed.hpp"
#include "platform/Task.hpp"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mufflin {

namespace platform {
class UserDefaults;
}

class OutputDeviceMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<mufflin::OutputDevice> devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(quint32 defaultDeviceID READ defaultDeviceID NOTIFY defaultDeviceIDChanged)
    Q_PROPERTY(float outputVolume READ outputVolume NOTIFY outputVolumeChanged)
    Q_PROPERTY(bool isOutputMuted READ isOutputMuted NOTIFY isOutputMutedChanged)
    Q_PROPERTY(bool isMuteHeld READ isMuteHeld NOTIFY isMuteHeldChanged)
    Q_PROPERTY(bool canSetVolume READ canSetVolume NOTIFY canSetVolumeChanged)
    Q_PROPERTY(bool canMute READ canMute NOTIFY canMuteChanged)

public:
    // One watched device's level.
    struct OutputLevel {
        std::optional<float> volume; // none without a settable volume channel, or unreadable
        bool isMuted = false;
        bool canMute = false; // it has a settable output mute
        friend bool operator==(const OutputLevel&, const OutputLevel&) = default;
    };

    // Stored as a dictionary from device key to volume.
    static constexpr char outputVolumesKey[] = "outputVolumes";
    // How long after an unmute of the default output the held check looks again.
    static constexpr Seconds heldCheckDelay = 0.3;

    // Loads the remembered volumes, installs the listeners on the device list and the
    // default output and reads both, so the state is current on return.
    // The volumes remembered per output are read from and saved to store.
    explicit OutputDeviceMonitor(platform::UserDefaults& store, QObject* parent = nullptr);
    ~OutputDeviceMonitor() override;

    // Observable state.
    const QList<OutputDevice>& devices() const { return devices_; }
    AudioObjectID defaultDeviceID() const { return defaultDeviceID_; }
    // The listed device that is the default output, if it is listed.
    std::optional<OutputDevice> defaultDevice() const;
    float outputVolume() const { return outputVolume_; }
    bool isOutputMuted() const { return isOutputMuted_; }
    bool isMuteHeld() const { return isMuteHeld_; }
    bool canSetVolume() const { return canSetVolume_; }
    bool canMute() const { return canMute_; }
    const QHash<AudioObjectID, OutputLevel>& levels() const { return levels_; }
    const QSet<AudioObjectID>& mutedInPanel() const { return mutedInPanel_; }
    const QHash<QString, float>& rememberedVolumes() const { return rememberedVolumes_; }

    // Set once by the volume model. onDefaultDeviceChange runs after the default output
    // changed and its listeners moved; onOutputChange at the end of every refresh.
    std::function<void()> onDefaultDeviceChange;
    std::function<void()> onOutputChange;
    // Run after every read of the default output's level, in the order added.
    std::vector<std::function<void()>> volumeObservers;

    // Asks the audio server to make the device the default output, once the output being
    // left has its volume remembered and the new one is prepared (prepareDevice). The
    // server's status: the change itself arrives through the listener, like any other.
    OSStatus setDefaultDevice(const OutputDevice& device);

    // Re-reads the devices and the default output now.
    void refreshDevices();
    // Re-reads them soon, once for any number of calls before that: the listeners' way.
    void scheduleRefresh();
    // Reads the default output's volume, mute and capabilities, remembers its volume and
    // runs the volume observers.
    void readDefaultLevel();

    // Writes the volume (clamped to 0...1) to the device's settable channels; 0 mutes, and
    // with unmute set a louder volume unmutes (unless the default output's mute is held).
    void setVolume(AudioObjectID device, bool unmute, float volume);
    // Sets the output mute of a device that has a settable one.
    void setMuted(bool muted, AudioObjectID device);
    // Looks again heldCheckDelay after an unmute of the default output.
    void startHeldCheck(AudioObjectID device);
    // The panel's output cards.
    void setVolumeFromPanel(AudioObjectID device, float volume);
    void setMutedFromPanel(bool muted, AudioObjectID device);

    // Keeps levels() current for exactly these devices.
    void watchLevels(const QSet<AudioObjectID>& devices);

    // Stores the device's current volume under its key, unless it is silent or muted.
    void rememberVolume(const OutputDevice& device);
    // Called before sound moves to a device: sets it to its remembered (else the safe)
    // volume when it is at 0, louder than that or muted.
    void prepareDevice(const OutputDevice& device);
    // The volume for an output with none remembered: the break volume, 0.1...0.8, or 0.3.
    static float safeVolume(const platform::UserDefaults& store);

    // Pure reads of the audio server.
    // An output device with this UID (already read), or none.
    static std::optional<OutputDevice> readDevice(AudioObjectID device, const QString& uid);
    static std::optional<OutputDevice::DataSource> readDataSource(AudioObjectID device);
    static std::optional<float> readVolumeChannel(std::uint32_t element, AudioObjectID device);
    static std::optional<float> readDeviceVolume(AudioObjectID device);
    static bool readDeviceMuted(AudioObjectID device);
    static std::vector<std::uint32_t> settableVolumeChannels(AudioObjectID device);
    static bool deviceCanMute(AudioObjectID device);

signals:
    void devicesChanged();
    void defaultDeviceIDChanged();
    void outputVolumeChanged();
    void isOutputMutedChanged();
    void isMuteHeldChanged();
    void canSetVolumeChanged();
    void canMuteChanged();
    void levelsChanged();
    void mutedInPanelChanged();

private:
    using Listeners = std::vector<std::unique_ptr<PropertyListener>>;

    void watchDefaultDevice(AudioObjectID device);
    void readLevel(AudioObjectID device);
    void loadRememberedVolumes();
    // A listener whose handler runs `action` on this monitor while it exists.
    std::unique_ptr<PropertyListener> listen(AudioObjectID object, PropertyAddress address,
                                             void (*action)(OutputDeviceMonitor&, AudioObjectID));
    static Task runHeldCheck(QPointer<OutputDeviceMonitor> self, AudioObjectID device);

    void setIsMuteHeld(bool held);
    void setMutedInPanel(AudioObjectID device, bool muted);

    static const platform::Logger& log();

    QList<OutputDevice> devices_;
    AudioObjectID defaultDeviceID_ = 0;
    float outputVolume_ = 1;
    bool isOutputMuted_ = false;
    bool isMuteHeld_ = false;
    Task heldCheck_;
    bool canSetVolume_ = false;
    bool canMute_ = false;
    QHash<AudioObjectID, OutputLevel> levels_;
    Listeners listeners_;                               // the device list and the default output
    std::map<AudioObjectID, Listeners> levelListeners_; // per watched device
    Listeners volumeListeners_;                         // on the current default output
    QSet<AudioObjectID> mutedInPanel_;
    QHash<QString, float> rememberedVolumes_;
    platform::UserDefaults& store_;
    bool refreshPending_ = false;
    // The program's own private aggregate devices among those listed: found by their UID
    // once, then passed over, so a refresh reads only the other devices however many taps
    // run. The server never gives a gone object's id to another.
    QSet<AudioObjectID> ownDevices_;
};

} // namespace mufflin
