// Cost of one emulated frame through the board's whole frame loop (512 slices, four timers,
// interrupt scan), for a game that waits on VREG_PENDING and for one that never idles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "core/rom_loader.h"
#include "cpu/address_space.h"
#include "tools/asm/assembler.h"

namespace {

const char* const PRELUDE = R"(
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
)";

// Polls the pending-frame register like a game waiting for the next frame.
const char* const IDLE_PROGRAM = R"(
irq:
    reti
start:
    setsp 0x02100000
wait:
    ldhu r0, [0x030000A6]
    cmpi r0, 0
    beq wait
    bra wait
)";

// Arithmetic, loads and stores in main RAM, with all four timers running periodically and
// timer 0 interrupting (about 350 times a frame) into a handler that acknowledges it.
const char* const BUSY_PROGRAM = R"(
irq:
    push {r0}
    movi r0, 0
    stb r0, [0x01800C04]
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, 1
    stw r0, [0x01800C08]        ; IntMask: timer 0
    movi r7, 0x01801400
    movi r0, 2000
    stw r0, [r7 + 4]
    stw r0, [r7 + 12]
    stw r0, [r7 + 20]
    stw r0, [r7 + 28]
    movi r0, 0x0103
    stw r0, [r7 + 0]
    stw r0, [r7 + 8]
    stw r0, [r7 + 16]
    stw r0, [r7 + 24]
    movi r7, 0x02001000
    setf 13
loop:
    addi r1, r1, 1
    add r2, r2, r1
    xor r3, r3, r2
    stw r3, [r7 + 0]
    ldw r4, [r7 + 4]
    add r4, r4, r3
    shl r4, 3
    stw r4, [r7 + 4]
    cmp r1, r2
    bne loop
    bra loop
)";

velkor_asm::AsmResult Assemble(const std::string& source, uint32_t origin) {
    velkor_asm::AsmOptions options;
    options.origin = origin;
    velkor_asm::AsmResult result;
    if (!velkor_asm::Assemble(source, options, result)) {
        std::fprintf(stderr, "%s", result.errors.c_str());
        std::abort();
    }
    return result;
}

void Region(RomLoader& loader, int index, uint32_t size, const std::vector<uint8_t>& image) {
    std::memcpy(loader.AddRegion(index, size), image.data(), image.size());
}

// The program as the BIOS, or in the game flash, as games run, with a BIOS that points the
// vectors there.
struct BenchBoard {
    std::unique_ptr<BoardMachine> machine = std::make_unique<BoardMachine>();
    BoardMachine& board = *machine;

    explicit BenchBoard(const char* program, bool fromFlash = false) {
        board.romLoader = std::make_unique<RomLoader>();
        RomLoader& loader = *board.romLoader;
        if (fromFlash) {
            const velkor_asm::AsmResult flash =
                Assemble(".org 0x05000000\n" + std::string(program), 0x05000000);
            Region(loader, 1, FLASH_BANK_SIZE, flash.image);
            const std::string vectors = ".org 0\n.word " + std::to_string(flash.symbols.at("start")) +
                                        "\n.word 0\n.word " + std::to_string(flash.symbols.at("irq")) + "\n";
            Region(loader, 0, BIOS_SIZE, Assemble(vectors, 0).image);
        } else {
            Region(loader, 0, BIOS_SIZE, Assemble(std::string(PRELUDE) + program, 0).image);
        }
        board.Init();
    }
};

constexpr double INSTRUCTIONS_PER_FRAME = 512.0 * 1399.0;

void BM_IdleFrame(benchmark::State& state) {
    BenchBoard b(IDLE_PROGRAM);
    for (auto _ : state) b.board.RunFrame();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// Nothing stops the busy program early, so every frame runs its full budget.
void BusyFrames(benchmark::State& state, bool fromFlash) {
    BenchBoard b(BUSY_PROGRAM, fromFlash);
    for (auto _ : state) b.board.RunFrame();
    state.counters["instructions/s"] = benchmark::Counter(
        INSTRUCTIONS_PER_FRAME * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BusyFrame(benchmark::State& state) { BusyFrames(state, false); }
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond);

// The busy program run from the flash window, where games keep their code.
void BM_BusyFrameFromFlash(benchmark::State& state) { BusyFrames(state, true); }
BENCHMARK(BM_BusyFrameFromFlash)->Unit(benchmark::kMillisecond);

// The same program run by the processor alone for a frame's budget, without slices, timers
// or the interrupt scan: the difference to BM_BusyFrame is the frame loop's own cost.
void BM_BusyProcessorAlone(benchmark::State& state) {
    BenchBoard b(BUSY_PROGRAM);
    for (auto _ : state) b.board.cpu.Run(512 * 1399);
    state.counters["instructions/s"] = benchmark::Counter(
        INSTRUCTIONS_PER_FRAME * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyProcessorAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
