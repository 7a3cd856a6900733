// The real-time code allocates nothing: every operator new and delete on this thread is
// counted while the render or the probe's block runs. Its own executable, since it replaces
// the global allocation operators.
#include "audio/RenderState.hpp"
#include "audio/SystemAudioProbe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

// Per thread, so allocations by other threads of the test program don't disturb the count. Off by
// default, which leaves the setup and the test framework uncounted.
thread_local bool counting = false;
std::atomic<int> calls{0};

// A size of 0 is raised to 1 because malloc(0) may return null, which would be taken for a failure
// here, while operator new must give a valid pointer.
void* allocate(std::size_t size) {
    if (counting) ++calls;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Deleting null frees nothing and isn't counted.
void release(void* p) noexcept {
    if (counting && p) ++calls;
    std::free(p);
}

} // namespace

// The whole family of forms below is replaced together, so memory from malloc always goes back
// through free, whichever pair the caller uses.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// Must return null on failure instead of throwing, so it can't go through allocate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++calls;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++calls;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// Compilers may call this sized form for ordinary deletes; the size isn't needed by free.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace mufflin {
namespace {

namespace hal = platform::hal;

// Counts the allocation calls made by `work` on this thread.
template <class Work> int allocationsDuring(Work work) {
    // Reset before counting starts, so each call reports only its own work.
    calls = 0;
    counting = true;
    work();
    counting = false;
    return calls;
}

// Marks an output buffer that gets data (Cycle allocates it).
char dataMarker;
// Only being non-null matters; the constructor swaps it for real storage. It lets a buffer list be
// written down before its memory exists.
void* const withData = &dataMarker;

struct Cycle {
    // Growing storage moves the inner vectors but not their samples, so the pointers taken earlier
    // stay valid. Sizes are in bytes: 2 * 512 * 4 = 4096 bytes hold 1024 floats.
    explicit Cycle(std::vector<hal::AudioBuffer> outputs, std::uint32_t sourceChannels = 2)
        : source(sourceChannels * 512, 0.5f), outputBuffers(std::move(outputs)) {
        for (auto& b : outputBuffers) {
            storage.emplace_back(b.dataByteSize / 4, 0.0f);
            if (b.data) b.data = storage.back().data();
        }
        inputBuffer = {sourceChannels, sourceChannels * 512 * 4, source.data()};
    }
    // The lists live on the stack and point to memory allocated by the constructor, so this can
    // run while allocations are counted.
    void run(RenderState& state, double sampleTime) {
        const hal::AudioBufferList input{1, &inputBuffer};
        hal::AudioBufferList output{std::uint32_t(outputBuffers.size()), outputBuffers.data()};
        const hal::AudioTimeStamp stamp{sampleTime, 0, hal::AudioTimeStamp::sampleTimeValid};
        state.process(&input, &output, &stamp);
    }

    std::vector<float> source;
    std::vector<std::vector<float>> storage;
    std::vector<hal::AudioBuffer> outputBuffers;
    hal::AudioBuffer inputBuffer;
};

TEST(RenderAllocation, HookSeesAnAllocation) {
    // One new and one delete make 2. The operators are called directly because a compiler may
    // remove a matching new and delete expression altogether.
    EXPECT_EQ(allocationsDuring([] { ::operator delete(::operator new(16)); }), 2);
}

TEST(RenderAllocation, RenderAllocatesNothing) {
    RenderState state(0.5f, 6, -3, 2);
    state.prepare(48000);
    // The four layouts take different paths through one shared state: plain stereo, mono, more
    // channels than two, and a left buffer without data.
    Cycle stereo({{2, 2 * 512 * 4, withData}});
    Cycle mono({{1, 512 * 4, withData}}, 1);
    Cycle wide({{6, 6 * 512 * 4, withData}}, 4);
    Cycle split({{1, 512 * 4, nullptr}, {1, 512 * 4, withData}});
    // Index 17 is the right sample of frame 8; it sends the stereo cycle through the handling of
    // non-finite input.
    stereo.source[17] = std::numeric_limits<float>::quiet_NaN();

    const int allocations = allocationsDuring([&] {
        double t = 0;
        for (int i = 0; i < 30; ++i) {
            // The source level of 0.5 at gain 4 gives 2.0, well above full scale, so the limiter
            // has to act.
            state.setTargetGain(i % 2 ? 4.0f : 0.2f);              // gain changes, limiter at work
            state.setTargetEQ(float(i % 7) * 2, -float(i % 5), 3); // glides and redesigns
            for (Cycle* c : {&stereo, &mono, &wide, &split})
                c->run(state, t += (i == 10 ? 5000 : 512)); // and a clock jump
        }
    });
    // Checked outside the counted block, as the test framework may allocate.
    EXPECT_EQ(allocations, 0);
}

TEST(RenderAllocation, ProbeBlockAllocatesNothing) {
    ProbeCounters counters;
    std::vector<float> tap(1024, 0.0f);
    // A single sample above silence at frame 450, so the probe has to scan far into the 512 frames
    // before it can count the cycle as heard.
    tap[900] = 0.2f;
    hal::AudioBuffer buffer{2, 4096, tap.data()};
    const hal::AudioBufferList input{1, &buffer};
    EXPECT_EQ(allocationsDuring([&] {
                  for (int i = 0; i < 10; ++i)
                      probeCycle(counters, &input);
              }),
              0);
    EXPECT_EQ(counters.heard.load(), 10u);
}

} // namespace
} // namespace mufflin
