// The debugger on the board: watchpoints on every kind of region, and frames stopped inside
// that go on exactly as they would have run without the stop.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "board/board_peripherals.h"
#include "cpu/symbol_table.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"
#include "platform/clock.h"
#include "tests/board/board_fixture.h"
#include "tests/board/demo_board.h"

namespace {

class BoardDebugger : public BoardFixture {};

// Each access holds the board after its instruction, inside the frame, with what it read or
// wrote; the frame then runs to its end.
TEST_F(BoardDebugger, WatchpointsOnRamSramDeviceRegistersAndTheFlashWindow) {
    struct Case {
        const char* name;
        const char* setup;  // before the access; r6 holds the address
        const char* access;
        uint32_t address;
        bool write;
        uint8_t width;
        uint32_t value;
    };
    const Case cases[] = {
        {"main RAM write", "li r1, 0x11223344", "stw r1, [r6]", 0x02000100, true, 4, 0x11223344},
        {"main RAM read", "", "ldhu r1, [r6]", 0x02000102, false, 2, 0},
        {"SRAM write", "movi r1, 0x5A", "stb r1, [r6]", 0x01400010, true, 1, 0x5A},
        {"interrupt mask write", "movi r1, 1", "stw r1, [r6]", 0x01800C08, true, 4, 1},
        {"pending interrupts read", "", "ldw r1, [r6]", 0x01800C0C, false, 4, 0},
        {"video register read", "", "ldhu r1, [r6]", 0x030000A6, false, 2, 0},
        {"sound key-on write", "li r1, 0x8003", "sth r1, [r6]", 0x04800404, true, 2, 0x8003},
        {"flash window read", "", "ldw r1, [r6]", 0x05000010, false, 4, 0x00000010},
        // The identifier mode maps the window to handlers while the watch stands in front.
        {"flash identifier read", "movi r1, 0x90\nstb r1, [r6]", "ldhu r1, [r6]", 0x05000000, false, 2,
         0x0089},
    };
    AddFlash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(".word start\n.org 0x400\nstart:\nli r6, " + std::to_string(c.address) + "\n" + c.setup +
             "\naccess:\n" + c.access + "\nafter:\nmovi r7, 7\ndone:\nbra done\n");
        Boot();
        Debugger& debugger = *MachineDebugger(*board);
        debugger.SetWatchpoints({{c.address, c.address + c.width - 1, !c.write, c.write}});
        EXPECT_FALSE(board->RunFrame());
        ASSERT_TRUE(debugger.Stopped());
        EXPECT_EQ(board->cpu.PC, symbols.at("after"));
        EXPECT_EQ(board->cpu.R[7], 0u);
        const StopInfo& stop = debugger.LastStop();
        EXPECT_EQ(stop.reason, StopReason::Watchpoint);
        EXPECT_EQ(stop.accessPc, symbols.at("access"));
        EXPECT_EQ(stop.hit.address, c.address);
        EXPECT_EQ(stop.hit.width, c.width);
        EXPECT_EQ(stop.hit.write, c.write);
        EXPECT_EQ(stop.hit.value, c.value);
        if (!c.write) {
            EXPECT_EQ(board->cpu.R[1], c.value);
        }
        EXPECT_TRUE(board->framePosition.inside);
        EXPECT_FALSE(board->RunFrame()) << "held: nothing runs";
        debugger.Continue();
        EXPECT_TRUE(board->RunFrame());
        EXPECT_EQ(board->cpu.R[7], 7u);
        EXPECT_EQ(board->cpu.PC, symbols.at("done"));
    }
}

// A watchpoint that a DMA transfer hits is said to be hit by the DMA, after the store that
// started it.
TEST_F(BoardDebugger, AWatchpointHitByDmaSaysSo) {
    const uint32_t channel = SYSTEM_REGISTERS_BASE;
    Load(".word start\n.org 0x400\nstart:\nli r6, " + std::to_string(channel) +
         "\nli r1, 0x02001000\nstw r1, [r6 + " + std::to_string(REG_DMA_SOURCE) +
         "]\nli r1, 0x02002000\nstw r1, [r6 + " + std::to_string(REG_DMA_DEST) +
         "]\nmovi r1, 4\nstw r1, [r6 + " + std::to_string(REG_DMA_COUNT) +
         "]\nli r1, 0x402\naccess:\nstw r1, [r6 + " + std::to_string(REG_DMA_CONTROL) +
         "]\nafter:\nmovi r7, 7\ndone:\nbra done\n");
    Boot();
    Debugger& debugger = *MachineDebugger(*board);
    debugger.SetWatchpoints({{0x02002004, 0x02002007, false, true}});
    EXPECT_FALSE(board->RunFrame());
    ASSERT_TRUE(debugger.Stopped());
    const StopInfo& stop = debugger.LastStop();
    EXPECT_TRUE(stop.hit.dma);
    EXPECT_EQ(stop.hit.address, 0x02002004u);
    EXPECT_EQ(stop.accessPc, symbols.at("after") - 2);  // the store (after its prefix)
    EXPECT_NE(StopText(debugger).find("32-bit write of 0x00000000 at 0x02002004 by DMA, started by 0x"),
              std::string::npos)
        << StopText(debugger);
    // The processor's own store to a watched register is its own.
    Boot();
    Debugger& again = *MachineDebugger(*board);
    again.SetWatchpoints({{channel + REG_DMA_CONTROL, channel + REG_DMA_CONTROL, false, true}});
    EXPECT_FALSE(board->RunFrame());
    ASSERT_TRUE(again.Stopped());
    EXPECT_FALSE(again.LastStop().hit.dma);
}

// Loads and stores of each width on the trace line of their instruction; a DMA transfer that a
// store starts is that store alone (its copies are the device's, not the processor's), while a
// watchpoint on what the transfer writes still sees the copy.
TEST_F(BoardDebugger, TheTraceListsTheInstructionsOwnLoadsAndStores) {
    Load(R"(
.word start
.org 0x400
start:
    li r6, 0x02000100
    li r1, 0x11223344
    stw r1, [r6]
    ldbu r2, [r6 + 1]
    ldhu r3, [r6 + 2]
    sth r3, [r6 + 8]
    stb r2, [r6 + 9]
    li r5, DMA0_CONTROL
    stw r6, [r5 + 4]
    li r1, 0x02000200
    stw r1, [r5 + 8]
    movi r1, 1
    stw r1, [r5 + 12]
    li r1, 0x402
    stw r1, [r5]
done:
    bra done
)");
    Boot();
    Debugger& debugger = *MachineDebugger(*board);
    debugger.SetWatchpoints({{0x02000200, 0x02000203, false, true}});
    const std::string path = (folder / "trace.txt").string();
    ASSERT_TRUE(debugger.StartTrace(path.c_str(), false));
    EXPECT_FALSE(board->RunFrame());
    ASSERT_EQ(debugger.LastStop().reason, StopReason::Watchpoint);
    EXPECT_EQ(debugger.LastStop().hit.address, 0x02000200u);
    EXPECT_EQ(debugger.LastStop().hit.value, 0x11223344u);
    std::string failure;
    ASSERT_TRUE(debugger.StopTrace(failure)) << failure;
    std::ifstream file(path);
    std::vector<std::string> accesses;  // what each line says after its registers
    for (std::string line; std::getline(file, line);) {
        const size_t at =
            line.find(" load ") != std::string::npos ? line.find(" load ") : line.find(" store ");
        if (at != std::string::npos) accesses.push_back(line.substr(at + 1));
    }
    EXPECT_EQ(accesses, (std::vector<std::string>{
                            "store 02000100=11223344",
                            "load 02000101=33",
                            "load 02000102=1122",
                            "store 02000108=1122",
                            "store 02000109=33",
                            "store 01800804=02000100",
                            "store 01800808=02000200",
                            "store 0180080c=00000001",
                            "store 01800800=00000402",
                        }));
}

// A reset while a frame is held starts the next frame anew, with a whole slice, rather than
// going on with the rest of the old frame: it stops where the first frame stopped, as it did.
TEST_F(BoardDebugger, AResetWhileHeldStartsTheNextFrameAnew) {
    Load(".word start\n.org 0x400\nstart:\nmovi r1, 1\nmovi r1, 2\nstop:\nmovi r2, 2\ndone:\nbra done\n");
    Boot();
    Debugger& debugger = *MachineDebugger(*board);
    debugger.SetBreakpoint(symbols.at("stop"), true);
    EXPECT_FALSE(board->RunFrame());
    const BoardMachine::FramePosition first = board->framePosition;
    EXPECT_EQ(first.budget, 1399u - 2);
    board->Reset();
    EXPECT_FALSE(board->framePosition.inside);
    debugger.Continue();
    EXPECT_FALSE(board->RunFrame());
    EXPECT_EQ(debugger.StopCount(), 2u);
    EXPECT_EQ(board->cpu.PC, symbols.at("stop"));
    EXPECT_EQ(board->framePosition.slice, first.slice);
    EXPECT_EQ(board->framePosition.budget, first.budget);
}

std::map<std::string, uint32_t> DemoSymbols() {
    std::ifstream file(VELKOR_BINARY_DIR "/demo/bios.sym");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    SymbolTable symbols;
    std::string error;
    EXPECT_TRUE(symbols.Parse(text, error)) << error;
    EXPECT_FALSE(symbols.Empty());
    return symbols.Values();
}

class DemoStops : public DemoBoardTest {};

std::vector<uint8_t> Snapshot(const BoardMachine& board) {
    std::vector<uint8_t> bytes(board.SnapshotSize());
    board.SaveSnapshot(bytes.data());
    return bytes;
}

// The demo with a coin, run plainly beside the same run stopped at breakpoints in its main
// loop and its wait, at every interrupt entry and at a watched counter, going on by steps,
// steps over, steps out and runs to addresses: the pictures, the sound and the whole state
// are the same frame for frame, though the stops fall inside the frames' slices.
TEST_F(DemoStops, FramesStoppedInsideRunOnAsWithoutTheStops) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE) << "the build makes the demo BIOS";
    const std::map<std::string, uint32_t> symbols = DemoSymbols();
    ASSERT_TRUE(symbols.count("main_loop") && symbols.count("wait_frame_loop") &&
                symbols.count("isr_timer0"));
    constexpr int FRAMES = 12;

    DemoBoard plain(bios, 4), stopped(bios, 4);
    Debugger& debugger = *MachineDebugger(*stopped.board);
    debugger.SetBreakpoint(symbols.at("main_loop"), true);
    debugger.SetBreakpoint(symbols.at("wait_frame_loop"), true);
    debugger.SetBreakOnInterrupt(true);
    debugger.SetWatchpoints({{0x0200000C, 0x0200000F, false, true}});  // timer 0 ticks
    std::map<StopReason, int> reasons;
    std::set<uint32_t> inside;  // slices stopped inside, between their first and last instruction
    int stops = 0;
    stopped.whileHeld = [&] {
        ASSERT_TRUE(debugger.Stopped());
        ++reasons[debugger.LastStop().reason];
        // Stopped at an interrupt entry, PC is at the handler of its vector.
        if (debugger.LastStop().reason == StopReason::Interrupt) {
            EXPECT_EQ(stopped.board->cpu.PC, debugger.Peek32(debugger.LastStop().vector * 4));
        }
        const uint32_t budget = stopped.board->framePosition.budget;
        if (budget != 0 && budget != 1399) inside.insert(stopped.board->framePosition.slice);
        switch (stops++ % 6) {
        case 0:
            debugger.Step();
            break;
        case 1:
            debugger.StepOver();
            break;
        case 2:
            debugger.Continue();
            break;
        case 3:
            debugger.StepOut();
            break;
        case 4:
            debugger.RunTo(symbols.at("isr_timer0"));
            break;
        default:
            debugger.Continue();
            break;
        }
        // The frame's position and the processor are untouched by a visit of a held board.
        EXPECT_FALSE(debugger.Stopped());
    };
    for (int f = 0; f < FRAMES; ++f) {
        plain.Frame();
        stopped.Frame();
        ASSERT_EQ(stopped.pictures, plain.pictures) << "frame " << f + 1;
        ASSERT_EQ(Snapshot(*stopped.board), Snapshot(*plain.board)) << "frame " << f + 1;
    }
    EXPECT_EQ(stopped.host.mixedLeft, plain.host.mixedLeft);
    EXPECT_EQ(stopped.host.mixedRight, plain.host.mixedRight);
    EXPECT_EQ(stopped.host.written[0], plain.host.written[0]);
    EXPECT_GT(stops, 100);
    for (StopReason r :
         {StopReason::Breakpoint, StopReason::Step, StopReason::Interrupt, StopReason::Watchpoint})
        EXPECT_GT(reasons[r], 0) << int(r);
    EXPECT_GT(inside.size(), 3u) << "stops inside the slices of the frames";
    uint32_t coins;
    std::memcpy(&coins, plain.board->memory.mainRam.get() + 0x10, 4);
    EXPECT_EQ(coins, 1u);
}

// Paused between frames, a board holds before the first instruction of the next one and runs
// none of it; without anything set the processor is back on its decoded blocks.
TEST_F(DemoStops, APauseHoldsTheNextFrameBeforeItsFirstInstruction) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard plain(bios, 1000), paused(bios, 1000);
    plain.Frame();
    paused.Frame();
    Debugger& debugger = *MachineDebugger(*paused.board);
    debugger.Pause();
    const std::vector<uint8_t> before = Snapshot(*paused.board);
    int visits = 0;
    paused.whileHeld = [&] {
        EXPECT_EQ(paused.board->framePosition.slice, 0u);
        EXPECT_EQ(paused.board->framePosition.budget, 1399u);
        if (++visits == 3) debugger.Continue();
    };
    EXPECT_FALSE(paused.board->RunFrame());
    EXPECT_EQ(debugger.LastStop().reason, StopReason::Pause);
    EXPECT_EQ(Snapshot(*paused.board), before);
    paused.board->framePosition.inside = false;  // as if the frame had not begun
    paused.frame = plain.frame;
    for (int f = 0; f < 3; ++f) {
        plain.Frame();
        paused.Frame();
    }
    EXPECT_EQ(visits, 3);
    EXPECT_FALSE(paused.board->cpu.debugChecks);
    EXPECT_EQ(paused.pictures, plain.pictures);
    EXPECT_EQ(Snapshot(*paused.board), Snapshot(*plain.board));
}

}  // namespace
