/*
 * Runs an IO block inside a PipeWire filter node. The constructor builds the node, its ports and
 * the buffers; connect() then puts the node on the server and waits until the graph lists it with
 * its ports. From then on onProcess turns each cycle's mono port buffers into the block's buffer
 * lists, calls the block, and leaves its output in the ports' own memory. The RealTime struct is
 * shared between the two sides, so its vectors must keep their size and address once the filter is
 * connected. The port ids come from looking the ports' names up in the graph.
 */
#include "platform/pipewire/PipeWireFilter.hpp"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <cstring>

namespace mufflin::platform::pipewire {

// What the process callback touches: all of it made before the filter connects.
struct PipeWireFilter::RealTime {
    std::shared_ptr<const hal::IOBlock> block;
    std::vector<std::vector<void*>> inputPorts; // per stream, per channel
    std::vector<void*> outputPorts;
    // The size is fixed in the constructor at maxFrames times the channel count, so the callback
    // needs no allocation: a stereo stream gets 8192 * 2 = 16384 floats.
    std::vector<std::vector<float>> scratch; // per input stream, interleaved
    std::vector<hal::AudioBuffer> inputBuffers, outputBuffers;
    // Both lists point into inputBuffers and outputBuffers, so resizing either vector afterwards
    // would leave them dangling.
    hal::AudioBufferList inputList{}, outputList{};
    spa_hook listener{};
};

namespace {

// Stream 1 with channel "FR" gives "in1_FR". inputPort() and outputPort() rebuild the same text to
// find a port, so channel names must differ within a stream.
std::string portName(const char* prefix, std::size_t stream, const std::string& channel) {
    return std::string(prefix) + std::to_string(stream) + "_" + channel;
}

// Runs on the IO thread: PipeWire's real-time data thread, once per graph cycle.
void onProcess(void* data, spa_io_position* position) {
    auto& rt = *static_cast<PipeWireFilter::RealTime*>(data);
    // The cap keeps the interleaving below inside scratch. Without a position the cycle has 0
    // frames, and the block still runs, with empty buffers and no valid time flags.
    const auto frames = std::uint32_t(
        position ? std::min<std::uint64_t>(position->clock.duration, PipeWireFilter::maxFrames) : 0);
    const std::uint32_t bytes = frames * std::uint32_t(sizeof(float));

    // Outputs start silent, as the device's IO procedures expect.
    for (std::size_t k = 0; k < rt.outputPorts.size(); ++k) {
        auto* out =
            frames ? static_cast<float*>(pw_filter_get_dsp_buffer(rt.outputPorts[k], frames)) : nullptr;
        if (out) std::memset(out, 0, bytes);
        // The block writes straight into the port's memory; a port without a buffer this cycle is
        // handed over as null with size 0.
        rt.outputBuffers[k] = {1, out ? bytes : 0, out};
    }
    // Each input stream interleaved into its own buffer.
    for (std::size_t s = 0; s < rt.inputPorts.size(); ++s) {
        const auto& ports = rt.inputPorts[s];
        const std::size_t channels = ports.size();
        float* dst = rt.scratch[s].data();
        for (std::size_t c = 0; c < channels; ++c) {
            const auto* in =
                frames ? static_cast<const float*>(pw_filter_get_dsp_buffer(ports[c], frames)) : nullptr;
            // With two channels, frame 3 of channel 1 lands at dst[3 * 2 + 1] = dst[7]. A port
            // with no buffer is written as zeros, because scratch still holds the previous cycle's
            // samples.
            for (std::uint32_t i = 0; i < frames; ++i)
                dst[i * channels + c] = in ? in[i] : 0.0f;
        }
        rt.inputBuffers[s] = {std::uint32_t(channels), bytes * std::uint32_t(channels), dst};
    }

    hal::AudioTimeStamp time;
    if (position) {
        time.sampleTime = double(position->clock.position);
        time.hostTime = position->clock.nsec;
        time.flags = hal::AudioTimeStamp::sampleTimeValid | hal::AudioTimeStamp::hostTimeValid;
    }
    (*rt.block)(&time, &rt.inputList, &time, &rt.outputList, &time);
}

const pw_filter_events filterEvents = [] {
    pw_filter_events e{};
    e.version = PW_VERSION_FILTER_EVENTS;
    e.process = onProcess;
    return e;
}();

int noop(spa_loop*, bool, std::uint32_t, const void*, std::size_t, void*) {
    // Does no work: what counts is that the data thread gets round to running it, which the
    // destructor waits for.
    return 0;
}

} // namespace

// If the filter cannot be made, filter_ stays null and connect() reports it. The listener gets the
// address of *rt_, which is on the heap and stays put until after the destructor body has
// destroyed the filter.
PipeWireFilter::PipeWireFilter(PipeWireGraph& graph, std::shared_ptr<const hal::IOBlock> block, Layout layout,
                               const std::string& name)
    : graph_(graph), layout_(std::move(layout)), rt_(std::make_unique<RealTime>()) {
    rt_->block = std::move(block);
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE,
                          "DSP", PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION, "Mufflin",
                          PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr);
    filter_ = pw_filter_new(graph.core(), name.c_str(), props);
    if (!filter_) return;
    pw_filter_add_listener(filter_, &rt_->listener, &filterEvents, rt_.get());

    for (std::size_t s = 0; s < layout_.inputs.size(); ++s) {
        std::vector<void*> ports;
        for (const std::string& channel : layout_.inputs[s]) {
            const std::string port = portName("in", s, channel);
            // The returned pointer is the handle that pw_filter_get_dsp_buffer needs in onProcess.
            // The filter takes over the port's properties.
            ports.push_back(pw_filter_add_port(
                filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                  port.c_str(), PW_KEY_AUDIO_CHANNEL, channel.c_str(), nullptr),
                nullptr, 0));
        }
        rt_->scratch.emplace_back(std::size_t(maxFrames) * std::max<std::size_t>(ports.size(), 1));
        rt_->inputPorts.push_back(std::move(ports));
    }
    for (const std::string& channel : layout_.outputs) {
        const std::string port = portName("out", 0, channel);
        rt_->outputPorts.push_back(pw_filter_add_port(
            filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, port.c_str(),
                              PW_KEY_AUDIO_CHANNEL, channel.c_str(), nullptr),
            nullptr, 0));
    }
    // A stream whose last link goes is paused, and one paused while it drains may never
    // finish (PipeWire 0.3's streams); a stream that moves is linked here meanwhile.
    pw_filter_add_port(filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_NONE, 0,
                       pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                         holdPortName, nullptr),
                       nullptr, 0);
    rt_->inputBuffers.resize(rt_->inputPorts.size());
    rt_->outputBuffers.resize(rt_->outputPorts.size());
    // Set only after both resize calls, since those may move the elements the lists point to.
    rt_->inputList = {std::uint32_t(rt_->inputBuffers.size()), rt_->inputBuffers.data()};
    rt_->outputList = {std::uint32_t(rt_->outputBuffers.size()), rt_->outputBuffers.data()};
}

PipeWireFilter::~PipeWireFilter() {
    if (!filter_) return;
    pw_filter_destroy(filter_);
    // A cycle that was already running has ended once the data thread answers.
    if (pw_core* core = graph_.core())
        if (pw_data_loop* data = pw_context_get_data_loop(pw_core_get_context(core)))
            pw_loop_invoke(pw_data_loop_get_loop(data), noop, 0, nullptr, 0, true, nullptr);
}

bool PipeWireFilter::connect(double timeout) {
    const auto fail = [&](std::string why) {
        failure_ = std::move(why);
        return false;
    };
    if (!filter_) return fail(graph_.core() ? "PipeWire did not make it" : PipeWireGraph::notConnected());
    if (const int res = pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0); res < 0)
        return fail(std::string("PipeWire refused: ") + spa_strerror(res));
    // Two stereo inputs and a stereo output make 2 + 1 + 4 = 7 ports.
    std::size_t expected = layout_.outputs.size() + 1; // and the hold port
    for (const auto& stream : layout_.inputs)
        expected += stream.size();
    const bool there = graph_.waitFor(
        [&] {
            const std::uint32_t node = nodeId();
            // Until the server has assigned an id and the registry has listed the node, the wait
            // goes on; a lost connection ends it early with true, which is why isConnected() is
            // tested before the result is used.
            if (node == 0 || node == SPA_ID_INVALID || !graph_.node(node)) return !graph_.isConnected();
            std::size_t ports = 0;
            for (const auto& [id, port] : graph_.ports())
                if (port.nodeId == node) ++ports;
            return ports >= expected;
        },
        timeout);
    if (!graph_.isConnected()) return fail(PipeWireGraph::notConnected());
    return there || fail(PipeWireGraph::noAnswer(timeout));
}

std::uint32_t PipeWireFilter::nodeId() const {
    return filter_ ? pw_filter_get_node_id(filter_) : 0;
}

std::uint32_t PipeWireFilter::portId(const std::string& name, bool output) const {
    const std::uint32_t node = nodeId();
    // Node and direction are compared as well as the name, as other nodes may have ports named
    // alike. 0 means not found.
    for (const auto& [id, port] : graph_.ports())
        if (port.nodeId == node && port.output == output && port.name == name) return id;
    return 0;
}

std::uint32_t PipeWireFilter::inputPort(std::size_t stream, std::size_t channel) const {
    if (stream >= layout_.inputs.size() || channel >= layout_.inputs[stream].size()) return 0;
    return portId(portName("in", stream, layout_.inputs[stream][channel]), false);
}

std::uint32_t PipeWireFilter::outputPort(std::size_t channel) const {
    if (channel >= layout_.outputs.size()) return 0;
    return portId(portName("out", 0, layout_.outputs[channel]), true);
}

} // namespace mufflin::platform::pipewire
