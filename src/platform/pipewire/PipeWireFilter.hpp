#pragma once
// PipeWireFilter: one IO procedure of an aggregate device, made real: a PipeWire filter
// node whose input ports take the tapped sound and whose output ports feed the output
// device, and whose process callback runs the IO block once per graph cycle, in the
// driver's own cycle (no second clock, no added latency). It also has an input that no cycle
// reads (holdPortName), which keeps a stream running while the session manager moves it.
//
// The process callback runs on PipeWire's real-time data thread and is the only code here
// that runs there: it allocates nothing and takes no lock. Everything else (creating,
// connecting, destroying) runs with the graph's lock held. Destroying the filter returns
// only once no cycle can be running the block any more. Owned by PipeWireAudioServer.

#include "platform/hal/TapTypes.hpp"
#include "platform/pipewire/PipeWireGraph.hpp"

#include <memory>
#include <string>
#include <vector>

struct pw_filter;

namespace mufflin::platform::pipewire {

class PipeWireFilter {
public:
    // The channels of each input stream (one interleaved buffer per stream, in this order)
    // and of the output (one buffer per channel).
    struct Layout {
        std::vector<std::vector<std::string>> inputs;
        std::vector<std::string> outputs;
    };

    // Frames a cycle can carry; a longer cycle runs the block on its first this-many.
    static constexpr std::uint32_t maxFrames = 8192;
    // The name of the input whose sound goes nowhere: a stream linked to it has a link while
    // the session manager moves it.
    static constexpr const char* holdPortName = "hold";

    PipeWireFilter(PipeWireGraph& graph, std::shared_ptr<const hal::IOBlock> block, Layout layout,
                   const std::string& name);
    ~PipeWireFilter();
    PipeWireFilter(const PipeWireFilter&) = delete;
    PipeWireFilter& operator=(const PipeWireFilter&) = delete;

    // Connects the node and waits until it and its ports are in the graph; failure() says
    // why it did not.
    bool connect(double timeout = 2.0);
    const std::string& failure() const { return failure_; }
    std::uint32_t nodeId() const;
    // The graph's id of an input port (stream, channel) or output port (channel); 0 if unknown.
    std::uint32_t inputPort(std::size_t stream, std::size_t channel) const;
    std::uint32_t outputPort(std::size_t channel) const;

    struct RealTime;

private:
    std::uint32_t portId(const std::string& name, bool output) const;

    PipeWireGraph& graph_;
    Layout layout_;
    std::unique_ptr<RealTime> rt_;
    pw_filter* filter_ = nullptr;
    std::string failure_;
};

} // namespace mufflin::platform::pipewire
