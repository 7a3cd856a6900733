// Running IO cycles on the simulated server: one cycle builds the input and output buffer
// lists of an aggregate device under the lock, hands them to the IO proc's block with the
// lock released, then keeps what the block played for the device's sink.
//
// Free-running mode has one clock thread, the stand-in for the hardware's clocks (so it may
// sleep): it sleeps until the devices' next ticks and runs their cycles; manual mode
// runs cycles when a test asks; scheduled mode runs them on the main thread from the
// scheduler. Either way a cycle runs only while its proc is started: stopping takes the
// proc out of the running state under the lock and then waits for a cycle of it in flight,
// so no cycle begins afterwards and none is running when the stop returns.
//
// A cycle allocates nothing once its proc has run one: the buffers are the proc's own and
// keep their size.
#include "platform/hal/SimulatedAudioServerIO.hpp"

#include "platform/privacy/PrivacyDatabase.hpp"

#include <algorithm>
#include <cstring>

namespace mufflin::platform::hal {

namespace {

std::uint32_t outputStreamCount(const SimulatedAudioServer::Device& d) {
    return d.outputLayout.empty() ? d.outputStreams : std::uint32_t(d.outputLayout.size());
}

SimulatedAudioServer::Device::OutputStream outputStream(const SimulatedAudioServer::Device& d,
                                                        std::uint32_t index) {
    return d.outputLayout.empty() ? SimulatedAudioServer::Device::OutputStream{} : d.outputLayout[index];
}

} // namespace

bool SimulatedAudioServer::runCycle(IOProc& proc, const CycleOptions& o) {
    AudioTimeStamp now, inputTime, outputTime;
    AudioBufferList input, output;
    std::uint32_t outFrames = 0;
    {
        std::lock_guard lock(mutex_);
        // A clock that is ending may still hold a proc that was stopped and started again.
        if (!proc.started || proc.inFlight) return false;
        auto aggregate = io_->aggregates.find(proc.device);
        auto self = devices_.find(proc.device);
        if (aggregate == io_->aggregates.end() || self == devices_.end()) return false;
        const auto mainID = devicesByUID_.constFind(aggregate->second.mainUID);
        const auto main =
            mainID == devicesByUID_.cend() || isAggregate(*mainID) ? devices_.end() : devices_.find(*mainID);
        const Device& d = self->second.device;
        if (main == devices_.end() || main->second.device.ioStalls || d.ioStalls) {
            proc.lastOutput = {}; // a device that runs no IO plays nothing
            return false;
        }
        const std::uint32_t frames = std::max<std::uint32_t>(d.bufferFrames, 1);
        const auto& taps = aggregate->second.taps;
        if (!taps.empty() && installedAudioCaptureAnswer() != PrivacyDatabase::Answer::granted) {
            // The device's clock runs on; only this process gets no IO.
            proc.sampleTime += frames;
            proc.lastOutput = {};
            return false;
        }

        proc.sampleTime += o.sampleTimeJump;
        const double t = proc.sampleTime;
        const std::uint32_t inFrames = o.inputFrames.value_or(frames);
        outFrames = o.outputFrames.value_or(frames);
        proc.sampleTime += outFrames;

        // Input: the main sub-device's own streams first (one channel each), one per tap last.
        auto& streams = proc.streams;
        streams.clear();
        if (!o.emptyInputList) {
            for (std::uint32_t i = 0; i < aggregate->second.ownInputStreams; ++i)
                streams.push_back({1, true, kUnknownObject});
            for (AudioObjectID tap : taps) {
                auto known = io_->taps.find(tap);
                const bool mono = known != io_->taps.end() && known->second.description.isMono;
                streams.push_back({o.tapChannels.value_or(mono ? 1 : 2), !o.tapWithoutData, tap});
            }
            for (std::size_t i = 0; i < streams.size() && i < proc.inputUsage.size(); ++i)
                if (!proc.inputUsage[i]) streams[i].hasData = false;
        }
        std::size_t total = 0;
        for (const auto& s : streams)
            total += std::size_t(s.channels) * inFrames;
        proc.inputSamples.resize(total);
        std::memset(proc.inputSamples.data(), 0, total * sizeof(float));
        proc.inputBuffers.clear();
        float* at = proc.inputSamples.data();
        for (const auto& s : streams) {
            if (s.tap != kUnknownObject && s.hasData)
                fillTapStream(s.tap, t, d.sampleRate, inFrames, s.channels, at);
            proc.inputBuffers.push_back({s.channels, s.channels * inFrames * 4, s.hasData ? at : nullptr});
            at += std::size_t(s.channels) * inFrames;
        }
        if (o.editTap && !streams.empty() && streams.back().tap != kUnknownObject && streams.back().hasData)
            o.editTap(static_cast<float*>(proc.inputBuffers.back().data), inFrames, streams.back().channels);

        // Output: one buffer per output stream of the main sub-device.
        proc.outputBuffers.clear();
        if (!o.noOutputBuffer) {
            const std::uint32_t count = outputStreamCount(d);
            total = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                total += std::size_t(outputStream(d, i).channels) * outFrames;
            proc.outputSamples.resize(total);
            if (o.outputFill == 0)
                std::memset(proc.outputSamples.data(), 0, total * sizeof(float));
            else
                std::fill(proc.outputSamples.begin(), proc.outputSamples.end(), o.outputFill);
            float* out = proc.outputSamples.data();
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto s = outputStream(d, i);
                proc.outputBuffers.push_back(
                    {s.channels, s.channels * outFrames * 4, s.hasData ? out : nullptr});
                out += std::size_t(s.channels) * outFrames;
            }
        }

        input = {std::uint32_t(proc.inputBuffers.size()), proc.inputBuffers.data()};
        output = {std::uint32_t(proc.outputBuffers.size()), proc.outputBuffers.data()};
        const std::uint32_t valid = AudioTimeStamp::sampleTimeValid;
        now = {t, 0, valid};
        inputTime = {t - inFrames, 0, valid};
        outputTime = {t + frames, 0, o.outputTimeInvalid ? 0u : valid};
        proc.inFlight = true;
    }

    // The block never changes once made, and whoever runs this cycle holds the proc.
    (*proc.block)(&now, &input, &inputTime, &output, &outputTime);

    std::lock_guard lock(mutex_);
    proc.inFlight = false;
    io_->cycleDone.notify_all();
    ++proc.cycles;
    if (!proc.started) return true; // stopped meanwhile: what it played is not heard
    Sound& played = proc.lastOutput;
    played.channels = 0;
    for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
        played.channels += output.buffers[b].numberChannels;
    played.frames = outFrames;
    const std::size_t total = std::size_t(played.channels) * outFrames;
    played.samples.resize(total);
    if (output.numberBuffers == 1 && output.buffers[0].data) { // the usual layout: one copy
        const std::size_t bytes =
            std::min<std::size_t>(total * sizeof(float), output.buffers[0].dataByteSize);
        std::memcpy(played.samples.data(), output.buffers[0].data, bytes);
        std::memset(reinterpret_cast<char*>(played.samples.data()) + bytes, 0, total * sizeof(float) - bytes);
        return true;
    }
    std::memset(played.samples.data(), 0, total * sizeof(float));
    std::uint32_t first = 0;
    for (std::uint32_t b = 0; b < output.numberBuffers; ++b) {
        const AudioBuffer& buffer = output.buffers[b];
        if (const auto* data = static_cast<const float*>(buffer.data))
            for (std::uint32_t i = 0; i < outFrames; ++i)
                for (std::uint32_t c = 0; c < buffer.numberChannels; ++c)
                    played.samples[std::size_t(i) * played.channels + first + c] =
                        data[std::size_t(i) * buffer.numberChannels + c];
        first += buffer.numberChannels;
    }
    return true;
}

int SimulatedAudioServer::runIOCycles(int count, const CycleOptions& options) {
    return runIOCycles(kUnknownObject, count, options);
}

int SimulatedAudioServer::runIOCycles(AudioObjectID device, int count, const CycleOptions& options) {
    int ran = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<IOProcPtr> running;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, proc] : io_->procs)
                if (proc->started && (device == kUnknownObject || proc->device == device))
                    running.push_back(proc);
        }
        std::sort(running.begin(), running.end(),
                  [](const IOProcPtr& a, const IOProcPtr& b) { return a->startOrder < b->startOrder; });
        for (const auto& proc : running)
            ran += runCycle(*proc, options) ? 1 : 0;
    }
    return ran;
}

// ---- The clock (free-running mode) ----------------------------------------------------------

void SimulatedAudioServer::clockIn(const IOProcPtr& proc) {
    using Clock = std::chrono::steady_clock;
    IOClock& clock = io_->clock;
    const Device& d = devices_.at(proc->device).device;
    const auto period = std::max<Clock::duration>(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            double(std::max<std::uint32_t>(d.bufferFrames, 1)) / (d.sampleRate > 0 ? d.sampleRate : 48000))),
        std::chrono::microseconds(1));
    const auto now = Clock::now();
    if (!clock.thread.joinable()) {
        clock.origin = now;
        clock.quit = std::make_shared<bool>(false);
        clock.thread = std::thread([this, quit = clock.quit] { runClock(quit); });
    }
    const QString& uid = io_->aggregates.at(proc->device).mainUID;
    auto [it, added] = clock.devices.try_emplace(uid);
    IOClock::Device& device = it->second;
    if (added) {
        // The first tick on the clock's grid: devices of one period tick together.
        device.period = period;
        device.mostTicks = IOClock::wakeInterval / period + 4;
        device.next = clock.origin + period * ((now - clock.origin) / period + 1);
        io_->clockWake.notify_all();
    }
    device.procs.push_back(proc);
}

void SimulatedAudioServer::runClock(std::shared_ptr<bool> quit) {
    using Clock = std::chrono::steady_clock;
    std::vector<IOProcPtr> due; // this wake's cycles; keeps its room from wake to wake
    std::unique_lock lock(mutex_);
    for (;;) {
        IOClock& clock = io_->clock;
        auto next = Clock::time_point::max();
        for (const auto& [uid, device] : clock.devices)
            next = std::min(next, device.next);
        if (next != Clock::time_point::max()) next = std::max(next, clock.lastWake + IOClock::wakeInterval);
        const auto woken = [&] {
            if (*quit) return true;
            const auto now = Clock::now();
            return now >= clock.lastWake + IOClock::wakeInterval &&
                   std::any_of(clock.devices.begin(), clock.devices.end(),
                               [&](const auto& entry) { return entry.second.next <= now; });
        };
        if (next == Clock::time_point::max())
            io_->clockWake.wait(lock, woken);
        else
            io_->clockWake.wait_until(lock, next, woken);
        if (*quit) return;

        const auto now = Clock::now();
        clock.lastWake = now;
        due.clear();
        for (auto& [uid, device] : clock.devices) {
            for (std::int64_t tick = 0; device.next <= now && tick < device.mostTicks; ++tick) {
                due.insert(due.end(), device.procs.begin(), device.procs.end());
                device.next += device.period;
            }
            if (device.next <= now) device.next = now + device.period;
        }
        lock.unlock();
        for (const IOProcPtr& proc : due)
            runCycle(*proc, {});
        due.clear(); // a proc destroyed meanwhile goes here, never while the lock is held
        lock.lock();
    }
}

// ---- Scheduled mode -----------------------------------------------------------------------

void SimulatedAudioServer::scheduleCycle(const IOProcPtr& proc, double period) {
    if (!Scheduler::isInstalled()) return;
    std::lock_guard lock(mutex_);
    if (!proc->started) return;
    proc->nextCall = Scheduler::shared().callAfter(
        period, [this, alive = std::weak_ptr<int>(alive_), weak = std::weak_ptr<IOProc>(proc), period] {
            const auto server = alive.lock();
            const auto p = weak.lock();
            if (!server || !p) return;
            {
                std::lock_guard lock(mutex_);
                p->nextCall.reset();
            }
            runCycle(*p, {});
            scheduleCycle(p, period);
        });
}

} // namespace mufflin::platform::hal
