// What recording a movie costs a frame: the demo run as velkor-run runs it (the session on the
// headless front end: load, frame loop, drawing, mixing), 3,000 frames without a movie and
// while recording one, alternately, several times; the medians compared. And the hash of the
// board's state that a movie keeps every 60 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/demo_roms.h"
#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_romsets.h"
#include "core/rom_loader.h"
#include "runner/headless_frontend.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3000;
constexpr int kRounds = 5;

// Seconds of one run of kFrames frames; negative when it did not run.
double TimeRun(const fs::path& roms, bool record) {
    HeadlessFrontend frontend;
    Session session(frontend);
    session.ReadSettings(true);
    RunOptions options;
    options.headless = options.unthrottled = true;
    options.frames = kFrames;
    options.romSet = "velkorbios";
    options.romDir = roms.string();
    if (record) options.recordMovie = "bench.vkm";
    if (!session.Start(options)) return -1;
    const auto start = std::chrono::steady_clock::now();
    session.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return session.ExitCode() == 0 && session.FramesRun() == kFrames ? seconds : -1;
}

void BM_RecordingCost(benchmark::State& state) {
    const fs::path roms = FindDemoRoms();
    if (roms.empty()) {
        state.SkipWithError("build/demo-roms/velkorbios/mx27l1000.u14 is not built");
        return;
    }
    // Every frame drawn and mixed, as a movie's are, so that only the recording differs.
    const DemoFolder folder("movie", "Rewind=0\n");

    std::vector<double> plain, recording;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            plain.push_back(TimeRun(roms, false));
            recording.push_back(TimeRun(roms, true));
        }
        if (*std::min_element(plain.begin(), plain.end()) < 0 ||
            *std::min_element(recording.begin(), recording.end()) < 0) {
            state.SkipWithError("the demo did not run");
            break;
        }
        state.SetIterationTime(Median(recording));
    }
    if (plain.empty() || Median(plain) <= 0) return;
    const double frame = Median(plain) / kFrames * 1e6, recorded = Median(recording) / kFrames * 1e6;
    state.counters["frame_us"] = frame;
    state.counters["recorded_frame_us"] = recorded;
    state.counters["cost_percent"] = 100.0 * (recorded - frame) / frame;
    std::printf(
        "demo, medians of %d runs of %d frames: %.1f us a frame, %.1f us recording a movie (%+.1f %%)\n",
        kRounds, kFrames, frame, recorded, 100.0 * (recorded - frame) / frame);
}
BENCHMARK(BM_RecordingCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The state hash a movie keeps every MOVIE_HASH_INTERVAL frames, on the demo board (its BIOS
// alone, no host): Arg 0 the first, which hashes every page; Arg 1 one after the frames between
// two hashes, which hashes again only the pages they wrote.
void BM_StateHash(benchmark::State& state) {
    const fs::path roms = FindDemoRoms();
    std::ifstream file(roms / "velkorbios" / "mx27l1000.u14", std::ios::binary);
    const std::vector<char> bios((std::istreambuf_iterator<char>(file)), {});
    if (roms.empty() || bios.size() < BIOS_SIZE) return state.SkipWithError("the demo is not built");
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto board = std::make_unique<BoardMachine>();
        board->romLoader = std::make_unique<RomLoader>();
        std::memcpy(board->romLoader->AddRegion(0, BIOS_SIZE), bios.data(), BIOS_SIZE);
        board->Init();
        board->OpenSound();
        for (uint32_t f = 0; f < 2 * MOVIE_HASH_INTERVAL; ++f) {
            if (state.range(0) == 1 && f == MOVIE_HASH_INTERVAL) board->StateHash();
            board->RunFrame();
            board->RenderFrame();
            board->UpdateSound();
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(board->StateHash());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // One hash every MOVIE_HASH_INTERVAL frames.
    state.counters["us_a_frame"] =
        seconds * 1e6 / static_cast<double>(state.iterations()) / MOVIE_HASH_INTERVAL;
}
BENCHMARK(BM_StateHash)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
