// Running IO cycles on the simulated server: one cycle builds the input and output buffer
// lists of an aggregate device under the lock, hands them to the IO proc's block with the
// lock released, then keeps what the block played for the device's sink.
//
// Free-running mode gives each started IO proc a thread that sleeps until the next buffer
// period (this thread is the stand-in for the hardware's clock, so it may sleep); manual
// mode runs cycles when a test asks; scheduled mode runs them on the main thread from the
// scheduler. Either way a cycle runs only while its proc is started: stopping takes the
// proc out of the running state under the lock and then joins its thread, so no cycle
// begins afterwards and one in flight has finished before the stop returns.
#include "platform/hal/SimulatedAudioServerIO.hpp"

#include "platform/privacy/PrivacyDatabase.hpp"

#include <algorithm>
#include <chrono>

namespace mufflin::platform::hal {

namespace {

std::vector<SimulatedAudioServer::Device::OutputStream> outputLayout(const SimulatedAudioServer::Device& d) {
    if (!d.outputLayout.empty()) return d.outputLayout;
    return std::vector<SimulatedAudioServer::Device::OutputStream>(d.outputStreams);
}

} // namespace

bool SimulatedAudioServer::runCycle(IOProc& proc, const CycleOptions& o) {
    std::shared_ptr<const IOBlock> block;
    AudioTimeStamp now, inputTime, outputTime;
    AudioBufferList input, output;
    std::uint32_t outFrames = 0;
    {
        std::lock_guard lock(mutex_);
        if (!proc.started) return false;
        auto aggregate = io_->aggregates.find(proc.device);
        auto self = devices_.find(proc.device);
        if (aggregate == io_->aggregates.end() || self == devices_.end()) return false;
        const auto main = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) {
            return d.second.device.uid == aggregate->second.mainUID && !isAggregate(d.first);
        });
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
        struct Stream {
            std::uint32_t channels;
            bool hasData;
            AudioObjectID tap;
        };
        std::vector<Stream> streams;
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
        proc.inputSamples.assign(total, 0.0f);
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
            const auto layout = outputLayout(d);
            total = 0;
            for (const auto& s : layout)
                total += std::size_t(s.channels) * outFrames;
            proc.outputSamples.assign(total, o.outputFill);
            float* out = proc.outputSamples.data();
            for (const auto& s : layout) {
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
        block = proc.block;
    }

    (*block)(&now, &input, &inputTime, &output, &outputTime);

    std::lock_guard lock(mutex_);
    ++proc.cycles;
    if (!proc.started) return true; // stopped meanwhile: what it played is not heard
    Sound played;
    for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
        played.channels += output.buffers[b].numberChannels;
    played.frames = outFrames;
    played.samples.assign(std::size_t(played.channels) * outFrames, 0.0f);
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
    proc.lastOutput = std::move(played);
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

void SimulatedAudioServer::startThread(const IOProcPtr& proc, double period) {
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
    auto wake = std::make_shared<IOProc::Wake>();
    proc->wake = wake;
    proc->thread = std::thread([this, proc, wake, step] {
        auto next = Clock::now();
        for (;;) {
            next += step;
            {
                std::unique_lock lock(wake->mutex);
                if (wake->condition.wait_until(lock, next, [&] { return wake->quit; })) return;
            }
            runCycle(*proc, {});
            // After a long stall (a loaded machine), carry on from now instead of catching up.
            const auto now = Clock::now();
            if (now > next + 4 * step) next = now;
        }
    });
}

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
