// The debugger on a processor of its own: a breakpoint holds the processor before the
// instruction, steps go by instruction, over calls and out of routines, a watchpoint holds it
// after the access that touched it, and the trace writes one line per instruction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debug/debugger.h"
#include "debug/memory_search.h"
#include "tests/cpu/cpu_harness.h"
#include "tests/temp_folder.h"

namespace {

class DebuggerTest : public CpuHarness {
protected:
    Debugger debugger{cpu, *space};

    // Loads and resets, held before the first instruction.
    void Start(const std::string& body) {
        Load(body);
        cpu.Reset();
        debugger.Pause();
        cpu.Run(1);
        ASSERT_TRUE(debugger.Stopped());
    }
};

TEST_F(DebuggerTest, ABreakpointHoldsTheProcessorBeforeItsInstructionEveryTimeItComesBack) {
    Load(R"(
    movi r1, 0
loop:
    add r1, r1, 1
here:
    movi r3, 3
    movi r3, 0
    cmp r1, 3
    bne loop
done:
    bra done
)");
    cpu.Reset();
    debugger.SetBreakpoint(Sym("here"), true);
    cpu.Run(1000);
    EXPECT_EQ(cpu.heldBudget, 998u);  // two instructions ran
    EXPECT_TRUE(debugger.Stopped());
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Breakpoint);
    EXPECT_EQ(cpu.PC, Sym("here"));
    EXPECT_EQ(cpu.R[3], 0u);  // not run yet
    cpu.Run(1000);
    EXPECT_EQ(cpu.heldBudget, 1000u);  // held: nothing runs
    EXPECT_EQ(cpu.R[1], 1u);

    for (uint32_t round = 2; round <= 3; ++round) {
        debugger.Continue();
        cpu.Run(1000);
        EXPECT_EQ(cpu.heldBudget, 1000u - 5u);  // the instruction held at, then round the loop
        EXPECT_EQ(cpu.PC, Sym("here"));
        EXPECT_EQ(cpu.R[1], round);
    }
    EXPECT_EQ(debugger.StopCount(), 3u);

    // Without the breakpoint nothing is asked any more: the processor is back on its blocks.
    debugger.SetBreakpoint(Sym("here"), false);
    debugger.Continue();
    EXPECT_FALSE(cpu.debugChecks);
    cpu.Run(1000);
    EXPECT_EQ(cpu.PC, Sym("done"));
    EXPECT_EQ(cpu.R[3], 0u);
}

const char* const CALLS = R"(
    setsp 0x10000
    movi r1, 1
call_site:
    call outer
after:
    movi r2, 2
done:
    bra done
outer:
    movi r3, 3
inner_site:
    call inner
    movi r4, 4
    ret
inner:
    push {r6}
    movi r5, 5
    call leaf
in_inner:
    pop {r6}
    ret
leaf:
    ret
)";

TEST_F(DebuggerTest, StepGoesOneInstructionIntoACall) {
    Start(CALLS);
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Pause);
    EXPECT_EQ(cpu.PC, Sym("start"));
    // setsp 0x10000 is EXT and SETSP: two steps.
    const uint32_t expected[] = {Sym("start") + 2, Sym("start") + 4, Sym("call_site"), Sym("outer"),
                                 Sym("inner_site")};
    for (uint32_t pc : expected) {
        debugger.Step();
        cpu.Run(100);
        EXPECT_EQ(cpu.heldBudget, 99u);
        EXPECT_EQ(debugger.LastStop().reason, StopReason::Step);
        EXPECT_EQ(cpu.PC, pc);
    }
    EXPECT_EQ(cpu.R[3], 3u);
}

TEST_F(DebuggerTest, StepOverRunsTheWholeCallAndStepOutReturnsFromTheRoutine) {
    Start(CALLS);
    debugger.RunTo(Sym("call_site"));
    cpu.Run(100);
    EXPECT_EQ(debugger.LastStop().reason, StopReason::RunTo);
    EXPECT_EQ(cpu.PC, Sym("call_site"));

    debugger.StepOver();
    cpu.Run(100);
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Step);
    EXPECT_EQ(cpu.PC, Sym("after"));
    EXPECT_EQ(cpu.R[4], 4u);  // all of outer ran, inner and leaf too
    EXPECT_EQ(cpu.R[5], 5u);
    EXPECT_EQ(cpu.SP, 0x10000u);

    // Over an instruction that is not a call it is a step.
    debugger.StepOver();
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("done"));

    // Out of inner from inside it (past its push, across the nested call to leaf): back in
    // outer after the call; out of outer: back at the top.
    cpu.Reset();
    cpu.R[4] = cpu.R[5] = 0;
    debugger.RunTo(Sym("inner") + 2);
    cpu.Run(100);
    ASSERT_EQ(cpu.PC, Sym("inner") + 2);
    debugger.StepOut();
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("inner_site") + 2);
    EXPECT_EQ(cpu.R[5], 5u);
    EXPECT_EQ(cpu.R[4], 0u);
    debugger.StepOut();
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("after"));
    EXPECT_EQ(cpu.R[4], 4u);
}

// While the processor runs, a step out or a run to changes nothing: the step over under way
// still ends after its call.
TEST_F(DebuggerTest, StepOutAndRunToDoNothingWhileTheProcessorRuns) {
    Start(CALLS);
    debugger.RunTo(Sym("call_site"));
    cpu.Run(100);
    debugger.StepOver();
    cpu.Run(1);  // into the call
    ASSERT_FALSE(debugger.Stopped());
    debugger.RunTo(Sym("done"));
    debugger.StepOut();
    cpu.Run(100);
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Step);
    EXPECT_EQ(cpu.PC, Sym("after"));
}

// A watch on 0x8000-0x8003 (and one on the first bytes of the next page, 0x10000-0x10001)
// holds the processor after the instruction whose access touched it, of whatever width, on a
// direct page or a device page; accesses beside it, or of the other kind, do not.
TEST_F(DebuggerTest, AWatchpointHoldsTheProcessorAfterTheAccessThatTouchedIt) {
    struct Case {
        const char* access;
        uint32_t address;
        bool reads, writes;  // what the watch looks for
        bool stops;
        uint8_t width;
    };
    const Case cases[] = {
        {"ldb r1, [r6]", 0x8003, true, false, true, 1},
        {"ldbu r1, [r6]", 0x8004, true, false, false, 1},
        {"ldh r1, [r6]", 0x7FFF, true, false, true, 2},  // its second byte
        {"ldhu r1, [r6]", 0x7FFE, true, false, false, 2},
        {"ldw r1, [r6]", 0x7FFD, true, false, true, 4},
        {"ldw r1, [r6]", 0x7FFC, true, false, false, 4},
        {"ldw r1, [r6]", 0xFFFE, true, false, true, 4},  // from the page before into the watch
        {"stb r1, [r6]", 0x8000, false, true, true, 1},
        {"sth r1, [r6]", 0x8002, false, true, true, 2},
        {"stw r1, [r6]", 0x8001, false, true, true, 4},
        {"stw r1, [r6]", 0x8004, false, true, false, 4},
        {"stw r1, [r6]", 0x8000, true, false, false, 4},  // a write, and only reads are watched
        {"ldw r1, [r6]", 0x8000, false, true, false, 4},
        {"push {r1}", 0x8004, false, true, true, 4},  // SP - 4: its word at 0x8000
        {"ldw r1, [r6]", DEVICE + 0x10, true, false, true, 4},
        {"sth r1, [r6]", DEVICE + 0x12, false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.access) + " at " + std::to_string(c.address));
        Load("li r6, " + std::to_string(c.address) + "\nsetsp r6, 0\nli r1, 0x11223344\naccess:\n" +
             c.access + "\nafter:\nmovi r7, 7\ndone:\nbra done\n");
        cpu.Reset();
        cpu.stopRequest = 0;
        const uint32_t watched = c.address >= DEVICE ? DEVICE + 0x10 : 0x8000;
        debugger.SetWatchpoints(
            {{watched, watched + 3, c.reads, c.writes}, {0x10000, 0x10001, c.reads, c.writes}});
        cpu.Run(20);
        EXPECT_EQ(debugger.Stopped(), c.stops);
        if (c.stops) {
            EXPECT_EQ(cpu.PC, Sym("after"));
            EXPECT_EQ(cpu.R[7], 0u);
            const StopInfo& stop = debugger.LastStop();
            EXPECT_EQ(stop.reason, StopReason::Watchpoint);
            EXPECT_EQ(stop.accessPc, Sym("access"));
            EXPECT_EQ(stop.hit.width, c.width);
            EXPECT_EQ(stop.hit.write, c.writes);
            EXPECT_EQ(stop.hit.address, std::string(c.access).rfind("push", 0) == 0 ? 0x8000 : c.address);
            debugger.Continue();
        } else {
            EXPECT_EQ(cpu.PC, Sym("done"));
        }
        debugger.SetWatchpoints({});
    }
    // With no watchpoint the space is as it was mapped.
    EXPECT_EQ(space->device, this);
    EXPECT_NE(space->read.directOffset[0], 0u);
}

// The processor's own fetches and the debugger's peeks and pokes are not accesses it watches.
TEST_F(DebuggerTest, FetchesPeeksAndPokesPassAWatchUnnoticed) {
    Load("movi r1, 1\nmovi r2, 2\ndone:\nbra done\n");
    cpu.Reset();
    debugger.SetWatchpoints({{0x400, 0x4FF, true, true}});
    debugger.Poke8(0x402 + 0, 0x09);  // movi r2, 9
    EXPECT_EQ(debugger.Peek8(0x402), 0x09);
    EXPECT_EQ(debugger.Peek32(0x400), 0xEA09E901u);
    cpu.Run(10);
    EXPECT_FALSE(debugger.Stopped());
    EXPECT_EQ(cpu.R[2], 9u);
}

TEST_F(DebuggerTest, BreakOnTrapHoldsAtTheHandlerOfATakenTrap) {
    Load(R"(
    .org 0x4C
    .word handler
    .org 0x600
    setsp 0x10000
    trap 3          ; interrupts disabled: nothing happens
    setf 13
trap_site:
    trap 3
done:
    bra done
handler:
    movi r1, 1
    reti
)");
    SetRam32(0, 0x600);
    cpu.Reset();
    debugger.SetBreakOnTrap(true);
    cpu.Run(100);
    ASSERT_TRUE(debugger.Stopped());
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Trap);
    EXPECT_EQ(debugger.LastStop().vector, 3u);
    EXPECT_EQ(cpu.PC, Sym("handler"));
    EXPECT_EQ(Ram32(0x10000 - 4), Sym("done"));
}

// With its stores and loads, and the frames' lines; a frame not traced writes nothing and
// leaves the processor on its decoded blocks.
TEST_F(DebuggerTest, TheTraceHasALinePerInstructionWithTheRegistersItChangedAndItsAccesses) {
    Load(R"(
    movi r1, 5
    movi r1, 5
    li r2, 0x12345
    sub r3, r1, r1
    setsp 0x8000
    push {r1}
    bra done
done:
    bra done
)");
    cpu.Reset();
    const auto path = std::filesystem::temp_directory_path() / ("velkor_trace_" + std::to_string(::getpid()));
    ASSERT_TRUE(debugger.StartTrace(path.c_str(), false));
    debugger.TraceFrame(1, true);
    cpu.Run(9);
    cpu.Interrupt(0x18);  // interrupts disabled: not entered, no line
    cpu.SR |= SR_I;
    SetRam32(8, 0x480);
    cpu.Interrupt(0x18);
    debugger.TraceFrame(2, false);
    EXPECT_FALSE(cpu.debugChecks);
    cpu.Run(2);
    cpu.Interrupt(0x18);
    std::string failure;
    ASSERT_TRUE(debugger.StopTrace(failure)) << failure;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(),
              "frame 1\n"
              "00000400 e905  movi r1, 5                       r1=00000005\n"
              "00000402 e905  movi r1, 5\n"
              "00000404 5234  ext 0x1234                       sr=00000800 er=00001234\n"
              "00000406 ea05  movi r2, 0x12345                 r2=00012345 sr=00000000\n"
              "00000408 c28b  sub r3, r1, r1                   sr=00000040\n"
              "0000040a 4800  ext 0x800                        sr=00000840 er=00000800\n"
              "0000040c a1c2  setsp 0x8000                     sr=00000040 sp=00008000\n"
              "0000040e 9002  push {r1}                        sp=00007ffc store 00007ffc=00000005\n"
              "00000410 de00  bra 0x412\n"
              "-------- ----  interrupt 0x18                   pc=00000480 sr=00000040 sp=00007ff4"
              " store 00007ff8=00000412 store 00007ff4=00002040 load 00000008=00000480\n");
}

// A condition and a hit count on a breakpoint: it holds only where both say so, every time
// after; one disabled, or one whose condition does not parse, holds nothing.
TEST_F(DebuggerTest, ConditionsAndHitCountsChooseTheHitsThatStop) {
    Load(R"(
    movi r1, 0
loop:
    add r1, r1, 1
    stw r1, [r6]
here:
    cmp r1, 9
    bne loop
done:
    bra done
)");
    struct Case {
        const char* condition;
        uint32_t hitCount;
        std::vector<uint32_t> stopsAt;  // r1 at each stop
    };
    const Case cases[] = {
        {"", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"r1 == 3", 0, {3}},
        {"", 7, {7, 8, 9}},
        {"r1 >= 2 && (r1 & 1) == 0", 3, {6, 8}},
        {"[0x8000] == 5 || [0x8000].b == 8", 0, {5, 8}},
        {"r1 / (r1 - 4) == 5", 0, {5}},  // divides by zero at r1 = 4: does not hold there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        cpu.Reset();
        cpu.R[6] = 0x8000;
        Breakpoint b;
        b.address = Sym("here");
        b.condition = c.condition;
        b.hitCount = c.hitCount;
        std::string error;
        ASSERT_TRUE(debugger.SetBreakpoint(b, error)) << error;
        std::vector<uint32_t> stops;
        for (int i = 0; i < 20 && cpu.PC != Sym("done"); ++i) {
            cpu.Run(1000);
            if (!debugger.Stopped()) break;
            stops.push_back(cpu.R[1]);
            debugger.Continue();
        }
        EXPECT_EQ(stops, c.stopsAt);
        EXPECT_EQ(debugger.Breakpoints().at(Sym("here")).hits,
                  c.stopsAt.size() + (c.hitCount ? c.hitCount - 1 : 0));
        debugger.SetBreakpoint(Sym("here"), false);
    }

    std::string error;
    Breakpoint bad;
    bad.address = Sym("here");
    for (const char* condition : {"r1 ==", "counter == 1", "r1 == 1 )"}) {
        bad.condition = condition;
        EXPECT_FALSE(debugger.SetBreakpoint(bad, error)) << condition;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(debugger.Breakpoints().empty());
    cpu.Reset();
    debugger.SetBreakpoint(Sym("here"), true);
    debugger.EnableBreakpoint(Sym("here"), false);
    cpu.Run(1000);
    EXPECT_FALSE(debugger.Stopped());
    EXPECT_EQ(cpu.PC, Sym("done"));
}

// A watchpoint's condition is looked at after the access: here on the value stored.
TEST_F(DebuggerTest, AWatchpointStopsWhenItsConditionHoldsAfterTheAccess) {
    Load("movi r1, 0\nloop:\nadd r1, r1, 1\nstw r1, [r6]\ncmp r1, 9\nbne loop\ndone:\nbra done\n");
    cpu.Reset();
    cpu.R[6] = 0x8000;
    Watchpoint w{0x8000, 0x8003, false, true};
    w.condition = "[0x8000] > 6";
    w.hitCount = 2;
    std::string error;
    ASSERT_TRUE(debugger.SetWatchpoints({w}, error)) << error;
    cpu.Run(1000);
    ASSERT_TRUE(debugger.Stopped());
    EXPECT_EQ(cpu.R[1], 8u);
    EXPECT_EQ(debugger.WatchpointHits()[0], 2u);
    w.condition = "r1 ==";
    EXPECT_FALSE(debugger.SetWatchpoints({w}, error));
    EXPECT_EQ(debugger.Watchpoints()[0].condition, "[0x8000] > 6") << "left as it was";
}

// The call stack follows the calls and returns the processor made, interrupt entries marked;
// what ran before the debugger looked is said to be unknown.
TEST_F(DebuggerTest, TheCallStackHasTheCallsNotYetReturnedFrom) {
    Load(R"(
    setsp 0x8000
    call outer
done:
    bra done
outer:
    call inner
    ret
inner:
here:
    nop
    ret
handler:
    reti
)");
    cpu.Reset();
    debugger.SetBreakpoint(Sym("here"), true);
    cpu.Run(100);
    ASSERT_TRUE(debugger.Stopped());
    ASSERT_EQ(debugger.CallStack().size(), 2u);
    EXPECT_EQ(debugger.CallStack()[0].target, Sym("outer"));
    EXPECT_EQ(debugger.CallStack()[0].returnAddress, Sym("done"));
    EXPECT_EQ(debugger.CallStack()[1].target, Sym("inner"));
    EXPECT_EQ(debugger.CallStack()[1].callPc, Sym("outer"));
    EXPECT_FALSE(debugger.CallStackPartial());

    cpu.SR |= SR_I;
    SetRam32(8, Sym("handler"));
    cpu.Interrupt(0x18);
    ASSERT_EQ(debugger.CallStack().size(), 3u);
    EXPECT_TRUE(debugger.CallStack()[2].interrupt);
    EXPECT_EQ(debugger.CallStack()[2].vector, 0x18u);
    EXPECT_EQ(debugger.CallStack()[2].returnAddress, Sym("here"));
    debugger.StepOut();
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("here"));
    EXPECT_EQ(debugger.CallStack().size(), 2u);
    debugger.StepOut();
    cpu.Run(100);
    EXPECT_EQ(debugger.CallStack().size(), 1u);
    EXPECT_EQ(cpu.PC, Sym("outer") + 2);

    // Unlooked at, it calls and returns unseen.
    debugger.SetBreakpoint(Sym("here"), false);
    debugger.Continue();
    cpu.Run(100);
    debugger.Pause();
    cpu.Run(1);
    EXPECT_TRUE(debugger.CallStackPartial());
}

// Names, registers, memory and operators, as Go to and the conditions take them; the stop
// names its place by the nearest label.
TEST_F(DebuggerTest, ExpressionsAndTheStopTextUseTheSymbols) {
    Start("movi r1, 7\nhere:\nnop\n.org 0x500\ntable:\n.word 0x11223344\n");
    SymbolTable symbols;
    std::string error;
    ASSERT_TRUE(symbols.Parse("here 0x402 label\ntable 0x500 label\nK 0x10 constant\n", error)) << error;
    debugger.SetSymbols(symbols);
    cpu.Run(1);
    debugger.Step();
    cpu.Run(1);
    const std::pair<const char*, int64_t> cases[] = {
        {"here", 0x402},  {"table + 4 * 2", 0x508}, {"[table]", 0x11223344}, {"[table + 2].h", 0x1122},
        {"r1 * K", 0x70}, {"pc == here", 1},        {"sr & 0", 0},
    };
    for (const auto& [text, value] : cases) {
        int64_t v = -1;
        EXPECT_TRUE(debugger.Evaluate(text, v, error)) << text << ": " << error;
        EXPECT_EQ(v, value) << text;
    }
    int64_t v;
    EXPECT_FALSE(debugger.Evaluate("nowhere", v, error));
    EXPECT_EQ(error, "unknown name 'nowhere'");
    EXPECT_EQ(StopText(debugger), "Stopped at 0x00000402 (here): step");
}

// A symbols file is refused at its first line that is not "name value [label|constant]", or
// that gives a name a second value.
TEST(SymbolsFile, IsRefusedAtItsFirstBadLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"a 0x10 label\nb 12 label\n", ""},
        {"a 0x10\n\nb nowhere\n", "line 3 is not 'name value [label|constant]'"},
        {"a -1\n", "line 1 is not 'name value [label|constant]'"},
        {"a 0x100000000\n", "line 1 is not 'name value [label|constant]'"},
        {"a 1 lable\n", "line 1 is not 'name value [label|constant]'"},
        {"a 1 label extra\n", "line 1 is not 'name value [label|constant]'"},
        {"a 0x10 label\nb 0x20 label\na 0x30 label\n", "line 3 gives a a second value"},
    };
    for (const auto& [text, expected] : cases) {
        SymbolTable symbols;
        std::string error;
        EXPECT_EQ(symbols.Parse(text, error), *expected == '\0') << text;
        EXPECT_EQ(error, expected) << text;
    }
    SymbolTable symbols;
    std::string error;
    ASSERT_FALSE(symbols.Parse("a 0x10 label\nb 0x10 label\na 0x30 label\n", error));
    EXPECT_EQ(symbols.Size(), 2u) << "the lines before the bad one are kept";
    EXPECT_EQ(symbols.Describe(0x10), "a");
    EXPECT_EQ(symbols.Describe(0x12), "a+0x2");
}

// One reader of symbols files for the debugger window, the load beside the ROMs and velkor-dis:
// nothing at the path is told apart from a file that cannot be used, and only a regular file is
// read, so that a FIFO cannot hold the program.
TEST(SymbolsFile, OnlyARegularFileIsRead) {
    InTempFolder folder;
    std::ofstream("good.sym") << "start 0x400 label\n";
    std::ofstream("bad.sym") << "start\n";
    ASSERT_EQ(mkfifo("fifo.sym", 0600), 0);
    std::filesystem::create_directory("folder.sym");
    std::ofstream("big.sym").close();
    std::filesystem::resize_file("big.sym", SymbolTable::MAX_FILE_BYTES + 1);
    const struct {
        const char* path;
        SymbolTable::FileResult result;
        const char* error;
    } cases[] = {
        {"good.sym", SymbolTable::FileResult::Read, ""},
        {"none.sym", SymbolTable::FileResult::Missing, ""},
        {"bad.sym", SymbolTable::FileResult::Unusable, "line 1 is not 'name value [label|constant]'"},
        {"fifo.sym", SymbolTable::FileResult::Unusable, "not a regular file"},
        {"folder.sym", SymbolTable::FileResult::Unusable, "not a regular file"},
        {"big.sym", SymbolTable::FileResult::Unusable, "larger than 16 MB"},
    };
    for (const auto& c : cases) {
        SymbolTable symbols;
        std::string error;
        EXPECT_EQ(symbols.ReadFile(c.path, error), c.result) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    SymbolTable symbols;
    std::string error;
    ASSERT_EQ(symbols.ReadFile("good.sym", error), SymbolTable::FileResult::Read);
    EXPECT_EQ(symbols.Describe(0x402), "start+0x2");
}

// A search keeps, from one look to the next, the places of a value, then those that changed
// or did not; reads of the search are no accesses a watchpoint sees.
TEST_F(DebuggerTest, AMemorySearchNarrowsByValueAndByChange) {
    Start("done:\nbra done\n");
    debugger.SetWatchpoints({{0x8000, 0x80FF, true, true}});
    for (uint32_t i = 0; i < 0x100; ++i) debugger.Poke8(0x8000 + i, 0);
    debugger.Poke8(0x8010, 0x34);
    debugger.Poke8(0x8011, 0x12);
    debugger.Poke8(0x8020, 0x34);
    debugger.Poke8(0x8021, 0x12);
    debugger.Poke8(0x8031, 0x34);  // not aligned to the width
    MemorySearch search;
    search.Start(debugger, 0x8000, 0x80FF, 2);
    EXPECT_TRUE(search.All());
    EXPECT_EQ(search.Count(), 0x80u);
    EXPECT_EQ(search.KeepValue(debugger, 0x1234), 2u);
    EXPECT_EQ(search.Found(), (std::vector<uint32_t>{0x8010, 0x8020}));
    debugger.Poke8(0x8020, 0x35);
    EXPECT_EQ(search.KeepChanged(debugger, false), 1u);
    EXPECT_EQ(search.Found(), (std::vector<uint32_t>{0x8010}));
    search.Start(debugger, 0x8000, 0x80FF, 1);
    debugger.Poke8(0x8055, 1);
    EXPECT_EQ(search.KeepChanged(debugger, true), 1u);
    EXPECT_EQ(search.Found(), (std::vector<uint32_t>{0x8055}));
    cpu.Run(10);
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Pause) << "no watchpoint saw the searches";
}

}  // namespace
