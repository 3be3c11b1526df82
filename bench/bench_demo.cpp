// The BIOS demo run as `velkor --headless --unthrottled --frames 3000 velkorbios` runs it:
// the whole App in-process (load, frame loop, processor, drawing, frame copy, mixing), timed
// with a wall clock. A one-frame run is timed too, so the load can be taken out of the figure.
// And a throttled minute of it, paced by the sound device.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/demo_roms.h"
#include "board/board_romsets.h"
#include "host/audio/audio_output.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3000;

// Seconds for one unthrottled run of the demo, headless or in a window (offscreen);
// negative when it did not run.
double TimeRun(int frames, const fs::path& roms, bool headless = true) {
    auto app = std::make_unique<App>();
    Session& session = *app->session;
    RunOptions options;
    options.headless = headless;
    options.unthrottled = true;
    options.frames = frames;
    options.romSet = "velkorbios";
    options.romDir = roms.string();
    const auto start = std::chrono::steady_clock::now();
    bool ok = app->Create(options);
    if (ok) session.Run();
    const auto stop = std::chrono::steady_clock::now();
    ok = ok && session.ExitCode() == 0 && session.FramesRun() >= frames;
    return ok ? std::chrono::duration<double>(stop - start).count() : -1.0;
}

void BM_DemoFrames(benchmark::State& state) {
    const fs::path roms = FindDemoRoms();
    if (roms.empty()) {
        state.SkipWithError("build/demo-roms/velkorbios/mx27l1000.u14 is not built");
        return;
    }
    // The emulation alone: rewind, on by default, has its own benchmark (bench_rewind).
    const DemoFolder folder("demo", "Rewind=0\n");

    double whole = 0, load = 0;
    for (auto _ : state) {
        load = TimeRun(1, roms);
        whole = TimeRun(kFrames, roms);
        if (load < 0 || whole < 0) {
            state.SkipWithError("the demo did not run");
            break;
        }
        state.SetIterationTime(whole);
    }
    if (whole <= 0) return;
    const double fps = kFrames / whole;
    const double fpsLoop = (kFrames - 1) / (whole - load);
    state.counters["fps"] = fps;
    state.counters["x_realtime"] = fps / 60.0;
    state.counters["fps_without_load"] = fpsLoop;
    std::printf(
        "demo: %d frames in %.3f s (load and first frame %.3f s): %.0f frames per second, "
        "%.1f x real time; %.0f frames per second (%.1f x) without the load\n",
        kFrames, whole, load, fps, fps / 60.0, fpsLoop, fpsLoop / 60.0);
}
BENCHMARK(BM_DemoFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The demo in its window (Qt's offscreen platform, 320x240), unthrottled, with run-ahead of
// 0, 1 or 2 frames (Arg): the cost of a frame, presenting included, against the plain one.
void BM_DemoRunAhead(benchmark::State& state) {
    const fs::path roms = FindDemoRoms();
    if (roms.empty()) {
        state.SkipWithError("build/demo-roms/velkorbios/mx27l1000.u14 is not built");
        return;
    }
    const DemoFolder folder("ahead",
                            "Rewind=0\nWindowScale=1\nRunAhead=" + std::to_string(state.range(0)) + "\n");
    constexpr int frames = 2000;
    double perFrame = 0;
    for (auto _ : state) {
        const double load = TimeRun(1, roms, false), whole = TimeRun(frames, roms, false);
        if (load < 0 || whole < 0) {
            state.SkipWithError("the demo did not run");
            break;
        }
        perFrame = (whole - load) / (frames - 1);
        state.SetIterationTime(whole);
    }
    state.counters["ms_per_frame"] = perFrame * 1000;
}
BENCHMARK(BM_DemoRunAhead)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A minute of the demo as a player has it: throttled, paced by the sound device (SDL's dummy
// driver here, which keeps real time and takes 1,024 samples a callback), sound written
// AudioLatency frames ahead (Arg). Counts the underruns (the device finding less written
// than it takes) and measures the frame rate against the 44,100 / 744 the pacing holds.
void BM_DemoThrottledMinute(benchmark::State& state) {
    const fs::path roms = FindDemoRoms();
    if (roms.empty()) {
        state.SkipWithError("build/demo-roms/velkorbios/mx27l1000.u14 is not built");
        return;
    }
    const DemoFolder folder("minute", "Rewind=0\nAudioLatency=" + std::to_string(state.range(0)) + "\n");
    constexpr int frames = 3557;  // 60 s at 44,100 / 744 frames per second
    for (auto _ : state) {
        auto app = std::make_unique<App>();
        RunOptions options;
        options.headless = true;
        options.frames = frames;
        options.romSet = "velkorbios";
        options.romDir = roms.string();
        const auto start = std::chrono::steady_clock::now();
        bool ok = app->Create(options);
        if (ok) app->session->Run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The romset stays loaded until the App goes.
        const AudioOutput* audio = app->audio.get();
        if (!ok || app->session->ExitCode() != 0 || !audio) {
            state.SkipWithError("the demo did not run");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["underruns"] = static_cast<double>(audio->underruns);
        state.counters["fps"] = frames / seconds;
        state.counters["fps_over_44100/744_percent"] = 100.0 * (frames / seconds / (44100.0 / 744) - 1);
        state.counters["device_samples_per_second"] =
            static_cast<double>(audio->DevicePlayedSamples()) / seconds;
        state.counters["queue_ms"] = 1000.0 * audio->QueueLimit() / 2 / 44100;
        state.counters["device_block_ms"] = 1000.0 * audio->deviceSamples / 44100;
    }
}
BENCHMARK(BM_DemoThrottledMinute)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
