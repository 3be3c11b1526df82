// The sound controller's costs: the mixer with all 32 channels playing, and the pacing of
// throttled frames by the audio device (SDL's disk driver writing to /dev/null, which
// plays in real time without sound hardware).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/app.h"
#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "host/audio/audio_output.h"
#include "session/session.h"
#include "sound/sound_controller.h"
#include "tests/session_probe.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;

// 32 channels over the four sample formats, steps below and above one word per sample,
// looping so that all of them play for the whole frame.
void SetUpChannels(BoardMachine& board, std::vector<uint8_t>& frame) {
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    board.sound.mixer.sampleMemory = frame.data();
    std::memset(board.sound.registers, 0, sizeof board.sound.registers);
    board.sound.registers[SOUND_RATE_DIVISOR] = 30;
    board.sound.registers[SOUND_LAST_CHANNEL] = 31;
    static const uint8_t formats[4] = {0, SOUND_FLAG_LINEAR8, SOUND_FLAG_LOG8, 0};
    for (uint32_t k = 0; k < 32; ++k) {
        uint32_t base = 0x04800000 + 32 * k;
        uint32_t start = 0x10000 * k;
        SoundWrite16(&board, base + SOUND_CH_STEP, static_cast<uint16_t>(k & 1 ? 0x2C0 + k : 0x480 + 16 * k));
        SoundWrite8(&board, base + SOUND_CH_FLAGS, formats[k & 3] | SOUND_FLAG_LOOP);
        SoundWrite32(&board, base + SOUND_CH_START, start | ((0x80u + k) << 24));
        SoundWrite32(&board, base + SOUND_CH_END, (start + 0x8000) | ((0xFFu - k) << 24));
        SoundWrite16(&board, 0x04800404, static_cast<uint16_t>(0x8000 | k));
    }
}

void BM_Mix32Channels(benchmark::State& state) {
    std::vector<uint8_t> frame(FRAME_MEMORY_SIZE);
    auto board = std::make_unique<BoardMachine>();
    SetUpChannels(*board, frame);
    static int16_t left[744], right[744];
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        board->sound.mixer.Mix(board->sound.registers, left, right, 744);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() /
                static_cast<double>(state.iterations());
    if (SoundKeyOnMask(board->sound.registers) != 0xFFFFFFFFu) state.SkipWithError("a channel stopped");
    state.counters["us_per_frame"] = ms * 1000.0;
    state.counters["percent_of_16.7ms"] = 100.0 * ms / FRAME_MS;
}
BENCHMARK(BM_Mix32Channels)->Unit(benchmark::kMicrosecond);

// 600 throttled frames through the board's UpdateSound: mix, then the paced writes.
void BM_Pacing600Frames(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    std::vector<uint8_t> frame(FRAME_MEMORY_SIZE);
    for (auto _ : state) {
        App app;
        Session& session = *app.session;
        session.SetThrottle(true);
        SessionProbe(session).running = true;  // as a running loop has it
        app.audio = std::make_unique<AudioOutput>();
        AudioOutput* audio = app.audio.get();
        if (!audio->OpenStreams(&app, 5, 44100, 60.0f)) {
            state.SkipWithError("no disk audio driver");
            return;
        }
        auto board = std::make_unique<BoardMachine>();
        BoardMachine& machine = *board;
        machine.host = &session;  // the session writes to the App's output
        machine.OpenSound();
        SetUpChannels(machine, frame);
        // The first frames fill the empty loop without waiting; time from the tenth on.
        for (int i = 0; i < 10; ++i) machine.UpdateSound();
        auto begin = std::chrono::steady_clock::now();
        std::clock_t cpuBegin = std::clock();
        uint64_t playedBegin = audio->DevicePlayedSamples();
        for (int i = 0; i < 600; ++i) machine.UpdateSound();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        double played = static_cast<double>(audio->DevicePlayedSamples() - playedBegin);
        double cpu = static_cast<double>(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
        state.SetIterationTime(seconds);
        state.counters["frames_per_second"] = 600.0 / seconds;
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        // The rate the driver really played at, and the frame rate that allows: the pacing
        // should match it (44,100 / 744 = 59.27 for a driver that keeps real time).
        state.counters["device_samples_per_second"] = played / seconds;
        state.counters["device_rate_over_744"] = played / seconds / 744.0;
        machine.CloseSound();
        app.audio.reset();
    }
}
BENCHMARK(BM_Pacing600Frames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
