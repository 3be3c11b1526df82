// Emulated SE3208 instructions per second on a mixed workload, through the real dispatch
// table and address space: register and immediate arithmetic with EXT prefixes, loads and
// stores of every width in a RAM page, taken and untaken branches, calls, pushes and pops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"
#include "debug/debugger.h"
#include "tools/asm/assembler.h"

namespace {

const char* kWorkload = R"(
        .org 0
        .word start
        .org 0x400
start:
        li r7, 0x100000         ; data page
        setsp r7, 0             ; stack grows down from there
        li r0, 0
loop:
        li r1, 0x12345678       ; EXT EXT MOVI
        addi r2, r1, 1000       ; EXT ADDI
        add r3, r1, r2
        sub r4, r3, r1
        xor r5, r4, r2
        and r6, r5, r1
        or r6, r6, r3
        stw r3, [r7 + 4]
        sth r4, [r7 + 8]
        stb r5, [r7 + 11]
        ldw r1, [r7 + 4]
        ldh r2, [r7 + 8]
        ldhu r3, [r7 + 8]
        ldb r4, [r7 + 11]
        ldbu r5, [r7 + 11]
        stw r6, [r7 + 0x2000]   ; EXT STW
        ldw r6, [r7 + 0x2000]
        cmp r2, r3
        beq skip                ; not taken: sign- and zero-extended differ
        shl r6, 3
        sar r6, 1
skip:
        cmp r1, r1
        bne never               ; not taken
        call sub
        push {r0-r3}
        addi r0, r0, 1
        pop {r0-r3}
        mul r5, r4, r3
        addi r0, r0, 1
        cmpi r0, 7
        bls loop                ; taken most of the time
        movi r0, 0
        bra loop
never:
        bra never
sub:
        addi r6, r6, 1
        ret
)";

constexpr uint32_t RAM_SIZE = 8u << 20;
std::vector<uint8_t> ram;

// A processor on its own address space: RAM at 0 and nothing else.
struct Processor {
    std::unique_ptr<AddressSpace> space = std::make_unique<AddressSpace>();
    Se3208Cpu cpu{*space};
};

void Setup(Processor& m) {
    Se3208Cpu& cpu = m.cpu;
    if (ram.empty()) ram.assign(RAM_SIZE + DIRECT_SLACK, 0);
    std::vector<uint8_t> image;
    std::string errors;
    if (!velkor_asm::Assemble(kWorkload, 0, image, errors)) {
        std::fprintf(stderr, "%s", errors.c_str());
        std::abort();
    }
    std::memcpy(ram.data(), image.data(), image.size());
    m.space->MapRead(0, RAM_SIZE - 1, ram.data(), nullptr, nullptr, nullptr);
    m.space->MapWrite(0, RAM_SIZE - 1, ram.data(), nullptr, nullptr, nullptr);
    cpu.Reset();
}

// One emulated frame: 512 slices of 1,399 instructions.
void BM_CpuMixedWorkload(benchmark::State& state) {
    Processor m;
    Setup(m);
    Se3208Cpu& cpu = m.cpu;
    for (auto _ : state) {
        for (int slice = 0; slice < 512; ++slice) cpu.Run(1399);
        benchmark::DoNotOptimize(cpu.R[0]);
    }
    const double instructions = double(state.iterations()) * 512 * 1399;
    state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Repeated, with the best run shown beside the median: on a shared machine the spread is wide.
BENCHMARK(BM_CpuMixedWorkload)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// The same with a debugger that has a breakpoint set (at an address never reached): every
// instruction then runs on its own between the debugger's two looks at it.
void BM_CpuMixedWorkloadWithBreakpoint(benchmark::State& state) {
    Processor m;
    Setup(m);
    Debugger debugger(m.cpu, *m.space);
    debugger.SetBreakpoint(0x7FFFFE, true);
    for (auto _ : state) {
        for (int slice = 0; slice < 512; ++slice) m.cpu.Run(1399);
        benchmark::DoNotOptimize(m.cpu.R[0]);
    }
    const double instructions = double(state.iterations()) * 512 * 1399;
    state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuMixedWorkloadWithBreakpoint)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(3);

// A breakpoint with a condition that never holds, at the top of the workload's loop: the
// condition is evaluated on every round (about one instruction in twenty).
void BM_CpuMixedWorkloadWithCondition(benchmark::State& state) {
    Processor m;
    Setup(m);
    velkor_asm::AsmResult program;
    velkor_asm::Assemble(kWorkload, velkor_asm::AsmOptions{}, program);
    Debugger debugger(m.cpu, *m.space);
    Breakpoint breakpoint;
    breakpoint.address = program.symbols.at("loop");
    breakpoint.condition = "r1 == 0x12345678 && [0x100] != 0";
    std::string error;
    if (!debugger.SetBreakpoint(breakpoint, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        for (int slice = 0; slice < 512; ++slice) m.cpu.Run(1399);
        benchmark::DoNotOptimize(m.cpu.R[0]);
    }
    if (debugger.Stopped()) state.SkipWithError("the condition held");
    const double instructions = double(state.iterations()) * 512 * 1399;
    state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuMixedWorkloadWithCondition)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(3);

}  // namespace

// --fixed-frames=N runs exactly N frames of the workload and exits, without timing: a run
// of known length for instruction-counting tools (valgrind --tool=callgrind), whose counts
// divided by N * 512 * 1399 give host instructions per emulated instruction.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fixed-frames=", 15) != 0) continue;
        const long frames = std::strtol(argv[i] + 15, nullptr, 10);
        Processor m;
        Setup(m);
        Se3208Cpu& cpu = m.cpu;
        for (long f = 0; f < frames; ++f)
            for (int slice = 0; slice < 512; ++slice) cpu.Run(1399);
        // The final state, so that variants of the interpreter can be compared for equal results.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 14; ++i) sum = sum * 31 + cpu.Word(i);
        for (uint32_t i = 0; i < RAM_SIZE; ++i) sum = sum * 31 + ram[i];
        std::printf("%ld frames, PC = 0x%X, SR = 0x%X, state checksum 0x%08X\n", frames, cpu.PC, cpu.SR, sum);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
