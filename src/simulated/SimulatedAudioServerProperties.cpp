// What each object of the simulated server answers, and which writes it accepts.
//
// Object-level properties answer in the global scope only and every property on the main
// element only ('volm' also on elements 1 and 2), so a read at the wrong address fails
// here as it would be wrong to rely on elsewhere.
#include "simulated/SimulatedAudioServer.hpp"
#include "simulated/SimulatedAudioServerIO.hpp"

#include <cmath>
#include <cstring>

namespace mufflin::platform::hal {

// Finds which kind of object the id names and lets that kind answer with a status, a value and
// whether it may be written. Writes pass through here as well, since store asks it before changing
// a value. It takes no lock of its own.
SimulatedAudioServer::Lookup SimulatedAudioServer::lookup(AudioObjectID object,
                                                          const PropertyAddress& address) const {
    if (object == kSystemObject) return systemProperty(address);
    if (auto it = processes_.find(object); it != processes_.end())
        return processProperty(it->second, address);
    if (auto it = devices_.find(object); it != devices_.end()) return deviceProperty(it->second, address);
    if (io_->taps.contains(object)) return tapProperty(object, address);
    // Streams exist but answer no property, so the caller learns that the property is unknown
    // rather than that the object is bad.
    if (streams_.contains(object)) return {kUnknownProperty, {}, false};
    return {kBadObject, {}, false};
}

SimulatedAudioServer::Lookup SimulatedAudioServer::systemProperty(const PropertyAddress& a) const {
    if (a.scope != kScopeGlobal || a.element != kMainElement) return {kUnknownProperty, {}, false};
    switch (a.selector) {
    case kProcessObjectList:
        return {kNoError, processOrder_, false};
    case kDeviceList: {
        // The server shows a private aggregate only to the process that created it.
        std::vector<AudioObjectID> visible;
        // Keeps the order of deviceOrder_. An id listed there must also be in devices_, or at()
        // throws. A creator of 0 means the device is visible to everyone.
        for (AudioObjectID id : deviceOrder_) {
            const std::int32_t creator = devices_.at(id).device.privateTo;
            if (creator == 0 || creator == selfPID_) visible.push_back(id);
        }
        return {kNoError, std::move(visible), false};
    }
    case kDefaultOutputDevice:
        // The one system property that can be written; store has the matching case.
        return {kNoError, std::uint32_t(defaultOutput_), true};
    default:
        return {kUnknownProperty, {}, false};
    }
}

SimulatedAudioServer::Lookup SimulatedAudioServer::processProperty(const Process& p,
                                                                   const PropertyAddress& a) const {
    if (a.scope != kScopeGlobal || a.element != kMainElement) return {kUnknownProperty, {}, false};
    switch (a.selector) {
    case kProcessPID:
        return {kNoError, std::int32_t(p.pid), false};
    case kProcessBundleID:
        return {kNoError, p.bundleID, false};
    case kProcessIsRunningOutput:
        return {kNoError, std::uint32_t(p.playing), false};
    case kProcessIsRunningInput:
        return {kNoError, std::uint32_t(p.recording), false};
    case kProcessIsRunning:
        // True if either direction is active: a process that only records answers 0 for output but
        // 1 here.
        return {kNoError, std::uint32_t(p.playing || p.recording), false};
    default:
        return {kUnknownProperty, {}, false};
    }
}

SimulatedAudioServer::Lookup SimulatedAudioServer::deviceProperty(const DeviceState& state,
                                                                  const PropertyAddress& a) const {
    const Device& d = state.device;
    const Lookup none{kUnknownProperty, {}, false};
    const bool global = a.scope == kScopeGlobal;
    const bool output = a.scope == kScopeOutput;
    const bool directional = output || a.scope == kScopeInput;

    // Handled ahead of the main element check, because volume also lives on other elements. The
    // element indexes d.volume directly, so the bounds test has to come before the access: with
    // three entries, element 3 is refused.
    if (a.selector == kVolumeScalar) {
        if (!output || a.element >= d.volume.size() || !d.volume[a.element].present) return none;
        return {kNoError, d.volume[a.element].value, d.volume[a.element].settable};
    }
    if (a.element != kMainElement) return none;

    switch (a.selector) {
    case kDeviceUID:
        return global ? Lookup{kNoError, d.uid, false} : none;
    case kObjectName:
        return global ? Lookup{kNoError, d.name, false} : none;
    case kTransportType:
        return global ? Lookup{kNoError, d.transport, false} : none;
    case kNominalSampleRate:
        return global ? Lookup{kNoError, d.sampleRate, false} : none;
    case kStreams: {
        if (output) return {kNoError, state.outputStreams, false};
        if (a.scope == kScopeInput) return {kNoError, state.inputStreams, false};
        if (!global) return none;
        // The global scope lists output streams first, then input streams. The list is a copy, so
        // appending leaves the device's own list as it was.
        auto all = state.outputStreams;
        all.insert(all.end(), state.inputStreams.begin(), state.inputStreams.end());
        return {kNoError, std::move(all), false};
    }
    case kCanBeDefaultDevice:
        return directional ? Lookup{kNoError, std::uint32_t(d.canBeDefault), false} : none;
    case kDataSource:
        // A device without data sources lacks the property altogether, rather than answering with
        // an empty value.
        if (!output || d.dataSources.empty()) return none;
        return {kNoError, d.selectedDataSource, true};
    case kDataSourceNameForID:
        if (!output || d.dataSources.empty()) return none;
        {
            // Answers with the whole table of ids and names, since the address does not say which
            // id is being asked about.
            DataSourceNames names;
            for (const auto& source : d.dataSources)
                names.sources.emplace_back(source.id, source.name);
            return {kNoError, std::move(names), false};
        }
    case kMute:
        if (!output || !d.mute.present) return none;
        return {kNoError, std::uint32_t(d.mute.muted), d.mute.settable};
    case kBufferFrameSize:
        return global ? Lookup{kNoError, d.bufferFrames, false} : none;
    case kLatency:
        // The input scope is a valid address and reads 0 frames; only the output side carries the
        // device's figure. The safety offset below works the same way.
        return directional ? Lookup{kNoError, output ? d.latencyFrames : 0u, false} : none;
    case kSafetyOffset:
        return directional ? Lookup{kNoError, output ? d.safetyOffsetFrames : 0u, false} : none;
    case kIOProcStreamUsage: // written only, through storeStreamUsage
        // The 0 is only a placeholder that makes the property exist and count as settable on
        // aggregates. Other devices do not have it.
        return directional && isAggregate(d.objectId) ? Lookup{kNoError, std::uint32_t(0), true} : none;
    default:
        return none;
    }
}

// Tells takeFault what a read would return, so that noString faults hit only strings and shortRead
// faults only arrays. Data source names count as strings, and a failed lookup has no kind at all.
SimulatedAudioServer::ValueKind SimulatedAudioServer::valueKind(const Lookup& found) {
    if (found.status != kNoError) return ValueKind::none;
    if (std::holds_alternative<std::vector<std::uint32_t>>(found.value)) return ValueKind::array;
    if (std::holds_alternative<QString>(found.value) || std::holds_alternative<DataSourceNames>(found.value))
        return ValueKind::string;
    return ValueKind::scalar;
}

// Only two kinds of fault change the value here: noString hands out a null string in place of a
// new one, and shortRead passes droppedValues on. With any other kind, or none, droppedValues is
// ignored and the read is a normal one.
OSStatus SimulatedAudioServer::readValue(const Value& value, std::optional<Fault::Kind> fault,
                                         std::uint32_t droppedValues, std::uint32_t* ioSize,
                                         void* data) const {
    const bool noString = fault == Fault::Kind::noString;
    return writePropertyValue(
        value, ioSize, data,
        [&](const QString& text) { return noString ? nullptr : makeString(text, liveStrings_); },
        fault == Fault::Kind::shortRead ? droppedValues : 0);
}

// Checks run in a fixed order: the address, then whether the property is settable, then the size.
// A write that fails several of them reports the first, and nothing has changed by then. The
// change functions receive effects from the caller.
OSStatus SimulatedAudioServer::store(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                                     const void* data, Effects& effects) {
    // Must come before the lookup, whose placeholder value says nothing about the size or layout
    // of this write.
    if (address.selector == kIOProcStreamUsage) return storeStreamUsage(object, address, size, data);
    const Lookup found = lookup(object, address);
    if (found.status != kNoError) return found.status;
    if (!found.settable) return kIllegalOperation;
    // Protects the memcpy calls below from reading past the caller's data: 2 bytes for a 4-byte
    // value are refused. A larger size is accepted and the extra bytes are ignored.
    if (size < propertyValueSize(found.value)) return kBadPropertySize;

    switch (address.selector) {
    case kDefaultOutputDevice: {
        AudioObjectID device;
        // Copied bytewise because data is untyped and may not be aligned for the value.
        std::memcpy(&device, data, sizeof device);
        auto it = devices_.find(device);
        if (it == devices_.end()) return kBadDevice;
        // Checked before the change, so a refused device leaves the current default in place. An
        // id that is not a device has already got kBadDevice instead.
        if (!it->second.device.isOutput() || !it->second.device.canBeDefault) return kIllegalOperation;
        changeDefaultOutput(device, effects);
        return kNoError;
    }
    case kVolumeScalar: {
        float volume;
        std::memcpy(&volume, data, sizeof volume);
        // Refuses NaN and the infinities. Finite values are not limited here, so 1.5 goes on to
        // changeVolume as it is.
        if (!std::isfinite(volume)) return kIllegalOperation;
        changeVolume(object, address.element, volume, effects);
        return kNoError;
    }
    case kMute: {
        std::uint32_t muted;
        std::memcpy(&muted, data, sizeof muted);
        // Any nonzero value mutes, not just 1.
        changeMute(object, muted != 0, effects);
        return kNoError;
    }
    case kDataSource: {
        std::uint32_t source;
        std::memcpy(&source, data, sizeof source);
        // changeDataSource decides whether the id is acceptable; its refusal becomes an error
        // status for the writer.
        return changeDataSource(object, source, effects) ? kNoError : kIllegalOperation;
    }
    default:
        // A property that lookup reports as settable still needs a case here, otherwise writing it
        // ends in this error.
        return kIllegalOperation;
    }
}

} // namespace mufflin::platform::hal
