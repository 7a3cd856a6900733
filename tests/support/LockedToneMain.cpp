// mufflin_test_tone APP_ID FREQUENCY AMPLITUDE left|right|both
//
// A tone player for the PipeWire tests: a sine whose sample at graph clock position p is
// AMPLITUDE * sin(2 pi FREQUENCY p / rate), so what it plays can be predicted sample by
// sample from the clock alone, wherever and whenever it is linked. Runs until terminated.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

namespace {

struct Tone {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_io_position* position = nullptr;
    double frequency = 440, amplitude = 0.1;
    bool left = true, right = true;
};

void onIO(void* data, std::uint32_t id, void* area, std::uint32_t) {
    if (id == SPA_IO_Position) static_cast<Tone*>(data)->position = static_cast<spa_io_position*>(area);
}

void onProcess(void* data) {
    auto& tone = *static_cast<Tone*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(tone.stream);
    if (!buffer) return;
    spa_data& d = buffer->buffer->datas[0];
    auto* out = static_cast<float*>(d.data);
    if (!out || !tone.position) {
        pw_stream_queue_buffer(tone.stream, buffer);
        return;
    }
    std::uint32_t frames = d.maxsize / 8;
    if (buffer->requested && buffer->requested < frames) frames = std::uint32_t(buffer->requested);
    const double rate = tone.position->clock.rate.denom ? double(tone.position->clock.rate.denom) : 48000.0;
    const std::uint64_t start = tone.position->clock.position;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double phase =
            2 * std::numbers::pi * tone.frequency * std::fmod(double(start + i), rate) / rate;
        const float v = float(tone.amplitude * std::sin(phase));
        out[2 * i] = tone.left ? v : 0.0f;
        out[2 * i + 1] = tone.right ? v : 0.0f;
    }
    d.chunk->offset = 0;
    d.chunk->stride = 8;
    d.chunk->size = frames * 8;
    pw_stream_queue_buffer(tone.stream, buffer);
}

Tone* running = nullptr;

void onSignal(int) {
    if (running) pw_main_loop_quit(running->loop);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    pw_init(&argc, &argv);
    Tone tone;
    tone.frequency = std::atof(argv[2]);
    tone.amplitude = std::atof(argv[3]);
    tone.left = std::strcmp(argv[4], "right") != 0;
    tone.right = std::strcmp(argv[4], "left") != 0;
    tone.loop = pw_main_loop_new(nullptr);
    running = &tone;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.io_changed = onIO;
        e.process = onProcess;
        return e;
    }();
    // Its cycles run on a real-time thread, as a desktop player's do: on a busy machine a
    // player without one misses cycles, which the tests would take for the program's.
    pw_context* context = pw_context_new(pw_main_loop_get_loop(tone.loop),
                                         pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) return 1;
    tone.stream =
        pw_stream_new(core, "mufflin-test-tone",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_ID, argv[1], PW_KEY_APP_NAME,
                                        argv[1], PW_KEY_NODE_NAME, argv[1], nullptr));
    spa_hook listener{};
    pw_stream_add_listener(tone.stream, &listener, &events, &tone);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(
        tone.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
        params, 1);
    pw_main_loop_run(tone.loop);
    pw_stream_destroy(tone.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(tone.loop);
    pw_deinit();
    return 0;
}
