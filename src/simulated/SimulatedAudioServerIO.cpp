// Running IO cycles on the simulated server: a cycle sets up the input and output buffer
// lists of an aggregate device and takes the signals its taps carry under the lock, then,
// with the lock released, plays those signals into the tap streams and hands the lists to
// the IO proc's block, and at last keeps what the block played for the device's sink.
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
#include "simulated/SimulatedAudioServerIO.hpp"

#include "platform/privacy/PrivacyDatabase.hpp"

#include <algorithm>
#include <array>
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

// Silence in every sample, at the speed of memset.
void silence(std::vector<float>& samples) {
    if (!samples.empty()) std::memset(samples.data(), 0, samples.size() * sizeof(float));
}

} // namespace

bool SimulatedAudioServer::runCycle(IOProc& proc, const CycleOptions& options) {
    {
        std::lock_guard lock(mutex_);
        if (!prepareCycle(proc, options)) return false;
    }
    playCycle(proc, options);
    std::lock_guard lock(mutex_);
    finishCycle(proc);
    return true;
}

bool SimulatedAudioServer::prepareCycle(IOProc& proc, const CycleOptions& o) {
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
    proc.sampleRate = d.sampleRate;
    proc.inFrames = o.inputFrames.value_or(frames);
    proc.outFrames = o.outputFrames.value_or(frames);
    proc.sampleTime += proc.outFrames;

    // Input: the main sub-device's own streams first (one channel each), one per tap last,
    // each with the voices it carries.
    proc.streams.clear();
    proc.voices.clear();
    if (!o.emptyInputList) {
        for (std::uint32_t i = 0; i < aggregate->second.ownInputStreams; ++i)
            proc.streams.push_back({1, true, false, 0});
        for (AudioObjectID tap : taps) {
            auto known = io_->taps.find(tap);
            const bool mono = known != io_->taps.end() && known->second.description.isMono;
            const bool hasData = !o.tapWithoutData && (proc.streams.size() >= proc.inputUsage.size() ||
                                                       proc.inputUsage[proc.streams.size()] != 0);
            if (hasData) collectVoices(tap, proc.voices);
            proc.streams.push_back({o.tapChannels.value_or(mono ? 1 : 2), hasData, true, proc.voices.size()});
        }
        for (std::size_t i = 0; i < aggregate->second.ownInputStreams && i < proc.inputUsage.size(); ++i)
            if (!proc.inputUsage[i]) proc.streams[i].hasData = false;
    }

    // Output: one buffer per output stream of the main sub-device.
    proc.outputBuffers.clear();
    std::size_t total = 0;
    const std::uint32_t count = o.noOutputBuffer ? 0 : outputStreamCount(d);
    for (std::uint32_t i = 0; i < count; ++i)
        total += std::size_t(outputStream(d, i).channels) * proc.outFrames;
    proc.outputSamples.resize(total);
    {
        float* out = proc.outputSamples.data();
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto s = outputStream(d, i);
            proc.outputBuffers.push_back(
                {s.channels, s.channels * proc.outFrames * 4, s.hasData ? out : nullptr});
            out += std::size_t(s.channels) * proc.outFrames;
        }
    }

    const std::uint32_t valid = AudioTimeStamp::sampleTimeValid;
    proc.now = {t, 0, valid};
    proc.inputTime = {t - proc.inFrames, 0, valid};
    proc.outputTime = {t + frames, 0, o.outputTimeInvalid ? 0u : valid};
    proc.inFlight = true;
    return true;
}

void SimulatedAudioServer::playCycle(IOProc& proc, const CycleOptions& o) {
    // The taps' sound, from the voices taken under the lock.
    std::size_t total = 0;
    for (const auto& s : proc.streams)
        total += std::size_t(s.channels) * proc.inFrames;
    proc.inputSamples.resize(total);
    silence(proc.inputSamples);
    proc.inputBuffers.clear();
    float* at = proc.inputSamples.data();
    std::size_t voicesBegin = 0;
    for (const auto& s : proc.streams) {
        playVoices(proc.voices.data() + voicesBegin, proc.voices.data() + s.voicesEnd, proc.now.sampleTime,
                   proc.sampleRate, proc.inFrames, s.channels, at);
        voicesBegin = s.voicesEnd;
        proc.inputBuffers.push_back({s.channels, s.channels * proc.inFrames * 4, s.hasData ? at : nullptr});
        at += std::size_t(s.channels) * proc.inFrames;
    }
    if (o.editTap && !proc.streams.empty() && proc.streams.back().isTap && proc.streams.back().hasData)
        o.editTap(static_cast<float*>(proc.inputBuffers.back().data), proc.inFrames,
                  proc.streams.back().channels);

    if (o.outputFill == 0)
        silence(proc.outputSamples);
    else
        std::fill(proc.outputSamples.begin(), proc.outputSamples.end(), o.outputFill);

    AudioBufferList input{std::uint32_t(proc.inputBuffers.size()), proc.inputBuffers.data()};
    AudioBufferList output{std::uint32_t(proc.outputBuffers.size()), proc.outputBuffers.data()};
    // The block never changes once made, and whoever runs this cycle holds the proc.
    (*proc.block)(&proc.now, &input, &proc.inputTime, &output, &proc.outputTime);
}

void SimulatedAudioServer::finishCycle(IOProc& proc) {
    proc.inFlight = false;
    io_->cycleDone.notify_all();
    ++proc.cycles;
    if (!proc.started) return; // stopped meanwhile: what it played is not heard
    Sound& played = proc.lastOutput;
    played.channels = 0;
    for (const AudioBuffer& buffer : proc.outputBuffers)
        played.channels += buffer.numberChannels;
    played.frames = proc.outFrames;
    const std::size_t total = std::size_t(played.channels) * proc.outFrames;
    played.samples.resize(total);
    if (total > 0 && proc.outputBuffers.size() == 1 &&
        proc.outputBuffers[0].data) { // the usual layout: one copy
        const std::size_t bytes =
            std::min<std::size_t>(total * sizeof(float), proc.outputBuffers[0].dataByteSize);
        std::memcpy(played.samples.data(), proc.outputBuffers[0].data, bytes);
        std::memset(reinterpret_cast<char*>(played.samples.data()) + bytes, 0, total * sizeof(float) - bytes);
        return;
    }
    silence(played.samples);
    std::uint32_t first = 0;
    for (const AudioBuffer& buffer : proc.outputBuffers) {
        if (const auto* data = static_cast<const float*>(buffer.data))
            for (std::uint32_t i = 0; i < proc.outFrames; ++i)
                for (std::uint32_t c = 0; c < buffer.numberChannels; ++c)
                    played.samples[std::size_t(i) * played.channels + first + c] =
                        data[std::size_t(i) * buffer.numberChannels + c];
        first += buffer.numberChannels;
    }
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
    // Cycles run in batches of a device's tick: the lock is taken once to set up a batch and
    // once to keep what it played, so the main thread's calls seldom wait for the clock.
    constexpr std::size_t batch = 32;
    // This wake's cycles, tick after tick (a proc is once in a tick); they keep their room.
    std::vector<IOProcPtr> due;
    std::vector<std::size_t> tickEnds;
    std::array<bool, batch> ready{};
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
        tickEnds.clear();
        for (auto& [uid, device] : clock.devices) {
            for (std::int64_t tick = 0; device.next <= now && tick < device.mostTicks; ++tick) {
                due.insert(due.end(), device.procs.begin(), device.procs.end());
                tickEnds.push_back(due.size());
                device.next += device.period;
            }
            if (device.next <= now) device.next = now + device.period;
        }
        std::size_t first = 0;
        for (const std::size_t tickEnd : tickEnds) {
            for (; first < tickEnd; first += batch) {
                const std::size_t count = std::min(batch, tickEnd - first);
                for (std::size_t i = 0; i < count; ++i)
                    ready[i] = prepareCycle(*due[first + i], {});
                lock.unlock();
                for (std::size_t i = 0; i < count; ++i)
                    if (ready[i]) playCycle(*due[first + i], {});
                lock.lock();
                for (std::size_t i = 0; i < count; ++i)
                    if (ready[i]) finishCycle(*due[first + i]);
            }
            first = tickEnd;
        }
        lock.unlock();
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
