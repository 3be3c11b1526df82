// The libretro core's save states, as run-ahead and rewind use them every frame: the cost of
// retro_serialize and retro_unserialize of the demo (about 25 MB each), of the checksum they
// carry, and of a plain copy of as many bytes, beside one retro_run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "core/state_hash.h"
#include "libretro/libretro_api.h"

namespace {

// The members initialize in declaration order: handle has to come first because Get uses it for
// the function pointers after it. If the library does not open, they are all null, the constructor
// returns early and loaded stays false.
struct Core {
    // RTLD_NOW resolves the symbols here, so that no lazy binding falls into a measurement;
    // RTLD_LOCAL keeps the core's symbols from serving libraries loaded later.
    void* handle = dlopen(VELKOR_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F Get(const char* name) {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    decltype(&retro_run) run = Get<decltype(&retro_run)>("retro_run");
    decltype(&retro_serialize_size) size = Get<decltype(&retro_serialize_size)>("retro_serialize_size");
    decltype(&retro_serialize) serialize = Get<decltype(&retro_serialize)>("retro_serialize");
    decltype(&retro_unserialize) unserialize = Get<decltype(&retro_unserialize)>("retro_unserialize");
    bool loaded = false;

    // The demo built into the core, 60 frames in, with a front end that takes everything.
    Core() {
        // The unary plus on each lambda below turns it into a plain function pointer, so
        // decltype(callback) gives the setter's parameter type. A setter the core does not export
        // is passed over.
        auto set = [this](const char* name, auto callback) {
            if (auto f = Get<void (*)(decltype(callback))>(name)) f(callback);
        };
        set(
            "retro_set_environment",
            +[](unsigned command, void*) { return command == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT; });
        set(
            "retro_set_video_refresh", +[](const void*, unsigned, unsigned, size_t) {});
        set(
            "retro_set_audio_sample_batch", +[](const int16_t*, size_t frames) { return frames; });
        set(
            "retro_set_input_poll", +[] {});
        set(
            "retro_set_input_state", +[](unsigned, unsigned, unsigned, unsigned) -> int16_t { return 0; });
        auto init = Get<decltype(&retro_init)>("retro_init");
        auto load = Get<decltype(&retro_load_game)>("retro_load_game");
        // Checked before the first call into the core, so loaded can only become true when every
        // pointer the benchmarks use is there.
        if (!init || !load || !run || !size || !serialize || !unserialize) return;
        init();
        // A null game asks the core to start without content from the front end.
        loaded = load(nullptr);
        for (int i = 0; loaded && i < 60; ++i) run();
    }
};

// One core serves all the benchmarks, so the frames run by one are part of the state the next one
// finds.
Core& TheCore() {
    static Core core;
    return core;
}

void BM_Serialize(benchmark::State& state) {
    Core& core = TheCore();
    if (!core.loaded) return state.SkipWithError("the core did not load");
    // Sized and allocated once outside the loop, so only the serializing is timed.
    std::vector<uint8_t> buffer(core.size());
    for (auto _ : state) benchmark::DoNotOptimize(core.serialize(buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond);

void BM_Unserialize(benchmark::State& state) {
    Core& core = TheCore();
    if (!core.loaded) return state.SkipWithError("the core did not load");
    std::vector<uint8_t> buffer(core.size());
    // One state is taken before timing, and every round restores that same one.
    core.serialize(buffer.data(), buffer.size());
    for (auto _ : state)
        if (!core.unserialize(buffer.data(), buffer.size())) state.SkipWithError("refused");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_Unserialize)->Unit(benchmark::kMillisecond);

void BM_StateHash(benchmark::State& state) {
    Core& core = TheCore();
    // Hashing needs no core: without one it measures 25 << 20 = 26,214,400 bytes, about the size
    // of a real state.
    std::vector<uint8_t> buffer(core.loaded ? core.size() : 25u << 20, 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(StateHash(buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMillisecond);

void BM_CopyOfAState(benchmark::State& state) {
    Core& core = TheCore();
    // Both buffers are filled on construction, so their pages are already touched before the first
    // timed copy.
    std::vector<uint8_t> from(core.loaded ? core.size() : 25u << 20, 0x5A), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_CopyOfAState)->Unit(benchmark::kMillisecond);

void BM_RunFrame(benchmark::State& state) {
    Core& core = TheCore();
    if (!core.loaded) return state.SkipWithError("the core did not load");
    // Each round goes on from the frame before, so the figure averages over successive frames and
    // not one repeated frame.
    for (auto _ : state) core.run();
}
BENCHMARK(BM_RunFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
