// The device list and the default output.
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/MainThread.hpp"

#include "platform/Scheduler.hpp"
#include "platform/hal/AudioServer.hpp"

namespace mufflin {

namespace hal = platform::hal;

namespace {

// The program's own private aggregate devices carry this UID prefix. The server lists
// them to us, but they are never outputs: listing one would make a failed tap start change
// the device list, re-apply every app and fail again, and remember every tap as an output.
constexpr char privateDevicePrefix[] = "app.mufflin.";

constexpr PropertyAddress systemAddress(std::uint32_t selector) {
    return {selector, hal::kScopeGlobal, hal::kMainElement};
}

} // namespace

OutputDeviceMonitor::OutputDeviceMonitor(platform::UserDefaults& store, QObject* parent)
    : QObject(parent), store_(store) {
    loadRememberedVolumes();
    const auto refresh = [](OutputDeviceMonitor& m, AudioObjectID) { m.scheduleRefresh(); };
    listeners_.push_back(listen(hal::kSystemObject, systemAddress(hal::kDeviceList), refresh));
    listeners_.push_back(listen(hal::kSystemObject, systemAddress(hal::kDefaultOutputDevice), refresh));
    refreshDevices();
}

OutputDeviceMonitor::~OutputDeviceMonitor() = default;

const platform::Logger& OutputDeviceMonitor::log() {
    static const platform::Logger logger(QStringLiteral("Outputs"));
    return logger;
}

std::unique_ptr<PropertyListener> OutputDeviceMonitor::listen(AudioObjectID object, PropertyAddress address,
                                                              void (*action)(OutputDeviceMonitor&,
                                                                             AudioObjectID)) {
    return std::make_unique<PropertyListener>(object, address,
                                              [self = QPointer<OutputDeviceMonitor>(this), action, object] {
                                                  if (self) action(*self, object);
                                              });
}

void OutputDeviceMonitor::scheduleRefresh() {
    // Notifications come in bursts (every tap's private aggregate device changes the list):
    // one refresh waits on the loop at a time and reads the list as it is when it runs, so
    // a burst costs one pass, not one per notification.
    if (refreshPending_) return;
    refreshPending_ = true;
    platform::Scheduler::shared().post([self = QPointer<OutputDeviceMonitor>(this)] {
        if (!self) return;
        self->refreshPending_ = false;
        self->refreshDevices();
    });
}

std::optional<OutputDevice> OutputDeviceMonitor::defaultDevice() const {
    for (const OutputDevice& device : devices_)
        if (device.id == defaultDeviceID_) return device;
    return std::nullopt;
}

OSStatus OutputDeviceMonitor::setDefaultDevice(const OutputDevice& device) {
    platform::assertMainThread();
    // The output being left keeps its volume for later; the new one must not start silent,
    // muted or louder than it was last.
    if (const auto current = defaultDevice(); current && current->uid != device.uid) {
        rememberVolume(*current);
        prepareDevice(device);
    }
    const std::uint32_t id = device.id;
    return hal::setPropertyData(hal::kSystemObject, systemAddress(hal::kDefaultOutputDevice), sizeof id, &id);
}

void OutputDeviceMonitor::refreshDevices() {
    platform::assertMainThread();
    std::vector<std::uint32_t> ids;
    try {
        ids = readUInt32ArrayProperty(hal::kDeviceList, hal::kScopeGlobal, hal::kSystemObject);
    } catch (const CoreAudioError&) {
    }
    QList<OutputDevice> found;
    QSet<AudioObjectID> own;
    for (AudioObjectID id : ids) {
        if (ownDevices_.contains(id)) {
            own.insert(id);
            continue;
        }
        // Ours by UID: never an output.
        std::optional<QString> uid;
        try {
            uid = readStringProperty(hal::kDeviceUID, hal::kScopeGlobal, id);
        } catch (const CoreAudioError&) {
            continue;
        }
        if (uid->startsWith(QLatin1String(privateDevicePrefix))) {
            own.insert(id);
            continue;
        }
        if (auto device = readDevice(id, *uid)) found.append(std::move(*device));
    }
    ownDevices_ = std::move(own);
    platform::assignObserved(this, devices_, std::move(found), &OutputDeviceMonitor::devicesChanged);

    const AudioObjectID defaultID =
        readFourByteProperty<std::uint32_t>(hal::kSystemObject, systemAddress(hal::kDefaultOutputDevice))
            .value_or(0);
    if (platform::assignObserved(this, defaultDeviceID_, defaultID,
                                 &OutputDeviceMonitor::defaultDeviceIDChanged)) {
        setIsMuteHeld(false);
        watchDefaultDevice(defaultID);
        if (onDefaultDeviceChange) onDefaultDeviceChange();
    }
    if (onOutputChange) onOutputChange();
}

std::optional<OutputDevice> OutputDeviceMonitor::readDevice(AudioObjectID id, const QString& uid) {
    std::vector<std::uint32_t> streams;
    try {
        streams = readUInt32ArrayProperty(hal::kStreams, hal::kScopeOutput, id);
    } catch (const CoreAudioError&) {
    }
    const auto canBeDefault = readFourByteProperty<std::uint32_t>(
        id, {hal::kCanBeDefaultDevice, hal::kScopeOutput, hal::kMainElement});
    if (!canBeDefault || streams.empty() || *canBeDefault == 0) return std::nullopt;

    OutputDevice device;
    device.id = id;
    device.uid = uid;
    try {
        device.name = readStringProperty(hal::kObjectName, hal::kScopeGlobal, id);
    } catch (const CoreAudioError&) {
        return std::nullopt;
    }
    device.transport =
        readFourByteProperty<std::uint32_t>(id, systemAddress(hal::kTransportType)).value_or(0);
    device.dataSource = readDataSource(id);
    return device;
}

std::optional<OutputDevice::DataSource> OutputDeviceMonitor::readDataSource(AudioObjectID id) {
    const auto source =
        readFourByteProperty<std::uint32_t>(id, {hal::kDataSource, hal::kScopeOutput, hal::kMainElement});
    if (!source) return std::nullopt;
    std::uint32_t sourceID = *source;
    hal::StringRef name = nullptr;
    hal::ValueTranslation translation{&sourceID, sizeof sourceID, &name, sizeof name};
    std::uint32_t size = sizeof translation;
    const OSStatus status = hal::getPropertyData(
        id, {hal::kDataSourceNameForID, hal::kScopeOutput, hal::kMainElement}, &size, &translation);
    if (status != hal::kNoError || !name) {
        hal::releaseString(name);
        return std::nullopt;
    }
    OutputDevice::DataSource result{sourceID, hal::stringValue(name)};
    hal::releaseString(name);
    return result;
}

void OutputDeviceMonitor::watchDefaultDevice(AudioObjectID device) {
    const auto level = [](OutputDeviceMonitor& m, AudioObjectID) { m.readDefaultLevel(); };
    Listeners next;
    for (std::uint32_t element : {0u, 1u, 2u})
        next.push_back(listen(device, {hal::kVolumeScalar, hal::kScopeOutput, element}, level));
    next.push_back(listen(device, {hal::kMute, hal::kScopeOutput, hal::kMainElement}, level));
    next.push_back(listen(device, {hal::kDataSource, hal::kScopeOutput, hal::kMainElement},
                          [](OutputDeviceMonitor& m, AudioObjectID) {
                              m.refreshDevices();
                              m.readDefaultLevel();
                          }));
    // Replacing the list removes the listeners on the previous default output.
    volumeListeners_ = std::move(next);
    readDefaultLevel();
}

} // namespace mufflin
