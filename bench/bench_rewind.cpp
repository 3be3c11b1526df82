// The cost of rewind on the BIOS demo: the demo run headless and unthrottled, as velkor-run runs
// it, with rewind on and with rewind off, in turns; the difference of the median times over the
// frames run is the cost per frame (the pages the marks keep, the differences of the points,
// the memory they take, and the time the emulation loses to the caches they empty). Also
// printed: how far back the memory budget reaches on the demo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/demo_roms.h"
#include "board/board_romsets.h"
#include "core/host.h"
#include "core/machine.h"
#include "session/frontend.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr double kFrameMs = 1000.0 * 744 / 44100;  // the paced frame: 16.87 ms

struct RunResult {
    double seconds = -1;  // the frames after the first, load excluded
    double historySeconds = 0;
    double megabytesHeld = 0;
    double megabytesBudget = 0;
};

// Sound streams of the sound card's size, so the machine mixes as it does in the program. With
// a result, what the rewind history holds is noted at every pass of the loop: the end of the
// run frees it.
class BenchFrontend : public Frontend {
public:
    const Session* session = nullptr;
    RunResult* result = nullptr;

    int32_t CreateSoundStream(int, int) override { return SoundStreamFrameBytes(44100, 60.0f); }
    bool ProcessEvents(bool wait) override {
        const Machine* machine = session ? session->LoadedMachine() : nullptr;
        const RewindBuffer* rewind = machine ? &session->Rewind() : nullptr;
        if (result && rewind && rewind->Points() > 0) {
            result->historySeconds = static_cast<double>(rewind->Points() - 1) * rewind->Interval() / 60.0;
            result->megabytesHeld = static_cast<double>(rewind->BytesHeld()) / (1 << 20);
            result->megabytesBudget = static_cast<double>(rewind->Budget()) / (1 << 20);
        }
        return Frontend::ProcessEvents(wait);
    }
};

// A frame hook can not be set from here, so the loop's time comes from two runs: one frame,
// and all of them.
double TimeSession(int frames, const fs::path& roms, RunResult* result) {
    BenchFrontend frontend;
    Session session(frontend);
    frontend.session = &session;
    frontend.result = result;
    session.ReadSettings(false);
    RunOptions options;
    options.unthrottled = true;
    options.frames = frames;
    options.romSet = "velkorbios";
    options.romDir = roms.string();
    if (!session.Start(options)) return -1;
    const auto start = std::chrono::steady_clock::now();
    session.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (session.ExitCode() != 0 || session.FramesRun() < frames) return -1;
    return seconds;
}

RunResult Run(bool rewind, int frames, int megabytes, const fs::path& roms) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\nSound=1\n[Emulator]\nRewind="
                                  << (rewind ? 1 : 0) << "\nRewindMemory=" << megabytes << "\n";
    RunResult result;
    const double one = TimeSession(1, roms, nullptr);
    const double all = TimeSession(frames, roms, &result);
    if (one >= 0 && all >= 0) result.seconds = all - one;
    return result;
}

// Arg 0: the frames of each run; Arg 1: the rewind memory budget in MB. The default budget
// takes over a minute of the demo to fill, so 3,000 frames cost what the history's growth
// costs (memory the process takes for the first time); 64 MB fill in about 1,000 frames,
// after which 20,000 frames show the cost once the history takes the memory of the points it
// gives up.
void BM_RewindCost(benchmark::State& state) {
    const int runFrames = static_cast<int>(state.range(0)), megabytes = static_cast<int>(state.range(1));
    const fs::path roms = FindDemoRoms();
    if (roms.empty()) {
        state.SkipWithError("build/demo-roms/velkorbios/mx27l1000.u14 is not built");
        return;
    }
    const DemoFolder folder("rewind", "");  // each run writes its own Emulator.ini

    std::vector<double> on, off;
    RunResult last;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const RunResult without = Run(false, runFrames, megabytes, roms);
            const RunResult with = Run(true, runFrames, megabytes, roms);
            if (without.seconds < 0 || with.seconds < 0) {
                state.SkipWithError("the demo did not run");
                break;
            }
            off.push_back(without.seconds);
            on.push_back(with.seconds);
            last = with;
        }
        state.SetIterationTime(on.empty() ? 0 : Median(on));
    }
    if (on.empty()) return;
    const double frames = runFrames - 1;
    const double offMs = Median(off) * 1000 / frames, onMs = Median(on) * 1000 / frames;
    const double cost = onMs - offMs;
    state.counters["frame_ms_off"] = offMs;
    state.counters["frame_ms_on"] = onMs;
    state.counters["rewind_ms"] = cost;
    // What the budget holds once full: the history grows at the rate seen so far.
    const double perSecond = last.historySeconds > 0 ? last.megabytesHeld / last.historySeconds : 0;
    const double capacity = perSecond > 0 ? last.megabytesBudget / perSecond : 0;
    state.counters["history_s"] = capacity;
    state.counters["frames_per_second_on_over_off"] = offMs / onMs;
    std::printf(
        "rewind on the demo at %d MB, medians of %d runs of %d frames: %.4f ms a frame without, %.4f ms "
        "with: %.4f ms a frame, %.1f %% of the frame's emulation (%.2f x the frames per second), %.2f %% "
        "of a %.2f ms frame; %.1f s of play held in %.0f MB, so %.0f MB hold %.0f s\n",
        megabytes, kRounds, runFrames, offMs, onMs, cost, 100 * cost / offMs, offMs / onMs,
        100 * cost / kFrameMs, kFrameMs, last.historySeconds, last.megabytesHeld, last.megabytesBudget,
        capacity);
}
BENCHMARK(BM_RewindCost)
    ->Args({3000, 256})
    ->Args({20000, 64})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
