// The sound of the simulated world: what each process plays (its scene signal, the same on
// both channels, while it plays), what a tap stream carries (the sum of the processes it
// covers), and what the listener hears on an output device (on the default output, the
// direct sound of every playing process that no muting tap silences; on any device, what
// the aggregates built on it played in their last cycle).
//
// Signals are functions of the device's sample time, so every tap and sink that looks at a
// process at the same time sees the same samples, and nothing needs per-process state.
#include "simulated/SimulatedAudioServerIO.hpp"

#include "platform/privacy/PrivacyDatabase.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mufflin::platform::hal {

namespace {

using Signal = SimulatedAudioServer::Process::Signal;

// A repeatable pseudo-random value in [-1, 1] for a process at a sample time.
float noiseAt(std::int32_t pid, double sampleTime) {
    std::uint64_t x = (std::uint64_t(std::uint32_t(pid)) << 40) ^ std::uint64_t(std::int64_t(sampleTime));
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return float(double(x >> 11) / double(1ull << 53) * 2.0 - 1.0);
}

// Adds what a process plays over `frames` frames from sampleTime to every channel of an
// interleaved block. A sine turns a phasor from its phase at the block's start, so a cycle
// costs one sine however long it is.
void addSignal(const Signal& signal, std::int32_t pid, double sampleTime, double sampleRate,
               std::uint32_t frames, std::uint32_t channels, float* samples) {
    const auto add = [&](std::uint32_t i, float v) {
        for (std::uint32_t c = 0; c < channels; ++c)
            samples[std::size_t(i) * channels + c] += v;
    };
    switch (signal.kind) {
    case Signal::Kind::silence:
        return;
    case Signal::Kind::sine: {
        const double perSample = signal.frequency / (sampleRate > 0 ? sampleRate : 48000);
        const double cycles = sampleTime * perSample;
        const double phase = 2 * std::numbers::pi * (cycles - std::floor(cycles));
        const double step = 2 * std::numbers::pi * perSample;
        const double stepCos = std::cos(step), stepSin = std::sin(step);
        double c = std::cos(phase), s = std::sin(phase);
        for (std::uint32_t i = 0; i < frames; ++i) {
            add(i, signal.level * float(s));
            const double turned = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = turned;
        }
        return;
    }
    case Signal::Kind::noise:
        for (std::uint32_t i = 0; i < frames; ++i)
            add(i, signal.level * noiseAt(pid, sampleTime + i));
        return;
    }
}

bool covers(const TapDescription& tap, AudioObjectID process) {
    const bool listed = std::find(tap.processes.begin(), tap.processes.end(), process) != tap.processes.end();
    return tap.isExclusive ? !listed : listed;
}

std::uint32_t outputChannels(const SimulatedAudioServer::Device& d) {
    if (d.outputLayout.empty()) return d.outputStreams * 2;
    std::uint32_t channels = 0;
    for (const auto& s : d.outputLayout)
        channels += s.channels;
    return channels;
}

void mixInto(SimulatedAudioServer::Sound& into, const SimulatedAudioServer::Sound& from) {
    const std::uint32_t channels = std::min(into.channels, from.channels);
    const std::uint32_t frames = std::min(into.frames, from.frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            into.samples[std::size_t(i) * into.channels + c] +=
                from.samples[std::size_t(i) * from.channels + c];
}

} // namespace

float SimulatedAudioServer::Sound::sample(std::uint32_t frame, std::uint32_t channel) const {
    if (frame >= frames || channel >= channels) return 0;
    return samples[std::size_t(frame) * channels + channel];
}

float SimulatedAudioServer::Sound::peak(std::uint32_t channel) const {
    float peak = 0;
    for (std::uint32_t i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(sample(i, channel)));
    return peak;
}

float SimulatedAudioServer::Sound::rms(std::uint32_t channel) const {
    if (frames == 0) return 0;
    double sum = 0;
    for (std::uint32_t i = 0; i < frames; ++i)
        sum += double(sample(i, channel)) * sample(i, channel);
    return float(std::sqrt(sum / frames));
}

void SimulatedAudioServer::collectVoices(AudioObjectID tap, std::vector<Voice>& voices) const {
    auto it = io_->taps.find(tap);
    if (it == io_->taps.end()) return; // a destroyed tap reads silence
    const TapDescription& description = it->second.description;
    const auto add = [&](const Process& p) {
        if (p.playing && p.signal.kind != Signal::Kind::silence) voices.push_back({p.signal, p.pid});
    };
    // A process tap reads only its own processes: with a tap per process, each cycle then
    // costs the same however many processes there are.
    if (!description.isExclusive) {
        for (AudioObjectID id : description.processes)
            if (const auto p = processes_.find(id); p != processes_.end()) add(p->second);
        return;
    }
    for (AudioObjectID id : processOrder_)
        if (covers(description, id)) add(processes_.at(id));
}

void SimulatedAudioServer::playVoices(const Voice* begin, const Voice* end, double sampleTime,
                                      double sampleRate, std::uint32_t frames, std::uint32_t channels,
                                      float* samples) {
    for (const Voice* v = begin; v != end; ++v)
        addSignal(v->signal, v->pid, sampleTime, sampleRate, frames, channels, samples);
}

bool SimulatedAudioServer::isTapRead(AudioObjectID tap) const {
    if (installedAudioCaptureAnswer() != PrivacyDatabase::Answer::granted) return false;
    for (const auto& [id, proc] : io_->procs) {
        if (!proc->started) continue;
        const auto& aggregate = io_->aggregates.at(proc->device);
        if (std::find(aggregate.taps.begin(), aggregate.taps.end(), tap) == aggregate.taps.end()) continue;
        const bool mainRuns = std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) {
            return d.second.device.uid == aggregate.mainUID && !d.second.device.ioStalls;
        });
        if (mainRuns && !devices_.at(proc->device).device.ioStalls) return true;
    }
    return false;
}

bool SimulatedAudioServer::isProcessSilenced(AudioObjectID process) const {
    using Mute = TapDescription::MuteBehavior;
    for (const auto& [id, tap] : io_->taps) {
        if (!covers(tap.description, process)) continue;
        if (tap.description.muteBehavior == Mute::muted) return true;
        if (tap.description.muteBehavior == Mute::mutedWhenTapped && isTapRead(id)) return true;
    }
    return false;
}

void SimulatedAudioServer::addDirectSound(const DeviceState& device, Sound& sound) const {
    // Processes play to the default output; only a tap takes their sound elsewhere.
    if (sound.channels == 0 || device.device.objectId != defaultOutput_) return;
    std::vector<float> mono;
    for (AudioObjectID id : processOrder_) {
        const Process& p = processes_.at(id);
        if (!p.playing || p.signal.kind == Signal::Kind::silence || isProcessSilenced(id)) continue;
        mono.assign(sound.frames, 0.0f);
        addSignal(p.signal, p.pid, 0, device.device.sampleRate, sound.frames, 1, mono.data());
        for (std::uint32_t i = 0; i < sound.frames; ++i)
            for (std::uint32_t c = 0; c < std::min<std::uint32_t>(sound.channels, 2); ++c)
                sound.samples[std::size_t(i) * sound.channels + c] += mono[i];
    }
}

SimulatedAudioServer::Sound SimulatedAudioServer::sink(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    Sound sound;
    auto it = devices_.find(device);
    if (it == devices_.end() || isAggregate(device)) return sound;
    sound.channels = outputChannels(it->second.device);
    sound.frames = std::max<std::uint32_t>(it->second.device.bufferFrames, 1);
    sound.samples.assign(std::size_t(sound.channels) * sound.frames, 0.0f);
    addDirectSound(it->second, sound);
    for (const auto& [id, proc] : io_->procs)
        if (proc->started && io_->aggregates.at(proc->device).mainUID == it->second.device.uid)
            mixInto(sound, proc->lastOutput);
    return sound;
}

SimulatedAudioServer::Sound SimulatedAudioServer::aggregateOutput(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    Sound sound;
    auto it = devices_.find(device);
    if (it == devices_.end() || !isAggregate(device)) return sound;
    for (const auto& [id, proc] : io_->procs) {
        if (proc->device != device || !proc->started || proc->lastOutput.channels == 0) continue;
        if (sound.channels == 0) {
            sound = proc->lastOutput;
            continue;
        }
        mixInto(sound, proc->lastOutput);
    }
    return sound;
}

} // namespace mufflin::platform::hal
