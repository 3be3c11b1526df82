// Code changed under the running processor by the board (a DMA transfer, a state load, a
// reset, a flash bank switch) runs as it is; and whole frames run as decoded blocks give what
// one instruction at a time gives: instructions per slice, interrupt points, the idle stop.
#include <string>
#include <vector>

#include "board_fixture.h"
#include "core/state_file.h"
#include "platform/clock.h"
#include "tests/board/demo_board.h"

namespace {

constexpr uint32_t CODE = 0x02004000;  // where the programs put code in main RAM, pages away from their data

const std::string PRELUDE = "CODE = " + std::to_string(CODE) + R"(
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    reti
)";

class RunningCode : public BoardFixture {
protected:
    void Run(const std::string& source, int frames = 1) {
        Load(PRELUDE + source);
        Boot();
        Frames(frames);
    }
    void Frames(int frames) {
        for (int i = 0; i < frames; ++i) board->RunFrame();
    }
    uint32_t Sym(const std::string& name) { return symbols.at(name); }
};

// DMA channel 0 copies words from r0 to r1 (r3 words); r2 holds 0x01800800.
const char* const DMA_COPY = R"(
dma_copy:
    stw r0, [r2 + 4]
    stw r1, [r2 + 8]
    stw r3, [r2 + 12]
    ldw r0, [r2]
    xori r0, r0, 0x400          ; bit 10 changes: the transfer runs
    ori r0, r0, 2               ; in words
    stw r0, [r2]
    ret
)";

// A transfer copies a routine into RAM, which runs; a second one copies another over it,
// and a third, started from inside the routine, writes the instructions right after the
// store that starts it.
TEST_F(RunningCode, DmaOverCodeRunsTheCodeCopied) {
    Run(std::string(DMA_COPY) + R"(
start:
    setsp 0x02100000
    movi r2, DMA0_CONTROL
    li r0, first
    li r1, CODE
    movi r3, (first_end - first + 3) / 4
    call dma_copy
    li r4, CODE
    callr r4
    stw r5, [0x02000000]        ; 1
    li r0, second
    li r1, CODE
    movi r3, (second_end - second + 3) / 4
    call dma_copy
    callr r4
    stw r5, [0x02000004]        ; 9: written after the start, by the routine's own transfer
    stw r6, [0x02000008]        ; 9
done:
    bra done

    .align 4
first:
    movi r5, 1
    ret
first_end:

    .align 4
second:                         ; copies the two words at patch over the code after it
    li r0, patch
    li r1, CODE + (after - second)
    movi r3, 1
    stw r0, [r2 + 4]
    stw r1, [r2 + 8]
    stw r3, [r2 + 12]
    movi r0, 0x402
    stw r0, [r2]
after:
    movi r5, 1
    movi r6, 1
    ret
second_end:
    .align 4
patch:
    movi r5, 9
    movi r6, 9
)");
    EXPECT_EQ(Ram(0), 1u);
    EXPECT_EQ(Ram(4), 9u);
    EXPECT_EQ(Ram(8), 9u);
}

// A routine in RAM is called in a loop and marks a word with what it is. A state saved while
// routine a is there, loaded after the host has put routine b in its place and b has run,
// brings back a: the code restored runs, not the code last decoded there.
TEST_F(RunningCode, AStateLoadRestoringOtherCodeRunsIt) {
    Run(R"(
start:
    setsp 0x02100000
    li r1, CODE
    li r3, routine_a
    ldw r2, [r3]
    stw r2, [r1]
    ldw r2, [r3 + 4]
    stw r2, [r1 + 4]
loop:
    li r4, CODE
    callr r4
    stw r5, [0x02000000]
    ldw r6, [0x02000004]
    addi r6, r6, 1
    stw r6, [0x02000004]        ; calls
    bra loop

    .align 4
routine_a:
    li r5, 0xAAA
    ret
    .align 4
routine_b:
    li r5, 0xBBB
    ret
)");
    EXPECT_EQ(Ram(0), 0xAAAu);
    ASSERT_TRUE(host.stateFile.Save(1));
    std::memcpy(board->memory.mainRam.get() + (CODE & 0xFFFFFF), Bios() + Sym("routine_b"), 8);
    Frames(1);
    EXPECT_EQ(Ram(0), 0xBBBu);
    const uint32_t calls = Ram(4);

    host.stateFile.Load(1);
    EXPECT_EQ(Ram(0), 0xAAAu);
    EXPECT_LT(Ram(4), calls) << "the state's count";
    Write32(0x02000000, 0);
    Write32(0x02000004, calls);
    Frames(1);
    EXPECT_EQ(Ram(0), 0xAAAu);
    EXPECT_GT(Ram(4), calls) << "the loop went on";
}

// After a reset main RAM is zero, and code run there before is gone: the second boot jumps
// into RAM without copying and runs the zeros (each an 8-bit load of address 0).
TEST_F(RunningCode, AfterAResetTheClearedRamRunsAsCleared) {
    Run(R"(
start:
    movi r1, SRAM               ; SRAM keeps the boot count over a reset
    ldw r0, [r1]
    addi r0, r0, 1
    stw r0, [r1]
    li r4, CODE
    cmpi r0, 1
    bne enter
    li r3, spin
    ldw r2, [r3]
    stw r2, [r4]
enter:
    jmp r4

    .align 4
spin:
    addi r5, r5, 1
    bra spin
)");
    EXPECT_GT(board->cpu.R[5], 300000u);
    board->Reset();
    Frames(1);
    EXPECT_EQ(board->cpu.R[5], 0u);
    EXPECT_GT(board->cpu.PC, CODE + 0x100000) << "the zeros ran";
}

// Code running from the flash window selects another bank: the next instruction comes from
// the bank selected, at the same place.
TEST_F(RunningCode, ABankSwitchUnderCodeInTheFlashWindow) {
    AddFlash();
    const auto place = [&](uint32_t bank, uint32_t value) {
        velkor_asm::AsmResult result;
        const std::string code = std::string(BOARD_NAMES) + R"(
            .org 0x05000100
            movi r0, 2                  ; bank 1
            stb r0, [FLASH_BANK]
            movi r5, )" + std::to_string(value) +
                                 R"(
            jmp r7
        )";
        ASSERT_TRUE(velkor_asm::Assemble(code, BoardAsmOptions(0x05000100), result)) << result.errors;
        std::memcpy(loader->RegionBase(1) + bank * FLASH_BANK_SIZE + 0x100, result.image.data(),
                    result.image.size());
    };
    place(0, 0x10);
    place(1, 0x11);
    Run(R"(
start:
    li r7, back
    li r1, 0x05000100
    jmp r1
back:
    stw r5, [0x02000000]
done:
    bra done
)");
    EXPECT_EQ(board->memory.flashBank, 1u);
    EXPECT_EQ(Ram(0), 0x11u);
}

// Code in the window runs from the bank as decoded blocks; in the identifier mode its first
// three halfwords fetch as the identifier codes (three byte loads into r0, the last of
// address 1), whatever ran there before, and after the mode the bank's code runs again.
TEST_F(RunningCode, TheIdentifierModeUnderCodeInTheFlashWindow) {
    AddFlash();
    velkor_asm::AsmOptions options;
    options.origin = FLASH_WINDOW_BASE;
    velkor_asm::AsmResult flash;
    ASSERT_TRUE(velkor_asm::Assemble(R"(
        .org 0x05000000
        movi r5, 1
        movi r6, 2
        movi r2, 3
        jmp r7
    )",
                                     options, flash))
        << flash.errors;
    std::memcpy(loader->RegionBase(1), flash.image.data(), flash.image.size());
    Run(R"(
start:
    li r1, FLASH
    li r7, back1
    jmp r1
back1:
    stw r5, [0x02000000]        ; 1
    movi r5, 0
    movi r6, 0
    movi r2, 0
    movi r0, 0x90
    stb r0, [FLASH]             ; the identifier mode
    li r7, back2
    jmp r1
back2:
    stw r5, [0x02000004]        ; 0: the identifier codes ran
    stw r6, [0x02000008]
    stw r2, [0x0200000C]
    stw r0, [0x02000010]        ; the byte at address 1
    movi r0, 0xFF
    stb r0, [FLASH]
    li r7, back3
    jmp r1
back3:
    stw r5, [0x02000014]        ; 1 again
done:
    bra done
)");
    EXPECT_EQ(Ram(0), 1u);
    EXPECT_EQ(Ram(4) | Ram(8) | Ram(0xC), 0u);
    EXPECT_EQ(Ram(0x10), Bios()[1]);
    EXPECT_EQ(Ram(0x14), 1u);
}

// The state of a board that frames compare: the processor and all of main RAM.
std::vector<uint32_t> Snapshot(BoardMachine& b) {
    std::vector<uint32_t> s;
    for (unsigned n = 0; n < 14; ++n) s.push_back(b.cpu.Word(n));
    s.push_back(b.cpu.stopRequest);
    s.push_back(b.memory.idleReadCount);
    const uint32_t* ram = reinterpret_cast<const uint32_t*>(b.memory.mainRam.get());
    s.insert(s.end(), ram, ram + MAIN_RAM_SIZE / 4);
    return s;
}

// A busy loop of EXT-prefixed arithmetic and stores, interrupted by timer 0 after nearly
// every slice, at places that move (the handler changes the compare value and logs the
// address it interrupted), and which polls VREG_PENDING now and then, which the idle
// detector counts.
TEST_F(RunningCode, FramesOfBlocksAreFramesOfSteps) {
    Load(R"(
    .org 0
    .word start
    .word 0
    .word tick
    .org 0x400
tick:
    push {r0, r1, r2}
    ldw r0, [sp + 16]           ; the interrupted address, above SR
    ldw r1, [0x02000000]
    andi r2, r1, 0xFFF
    shl r2, 2
    li r1, 0x02001000
    add r1, r1, r2
    stw r0, [r1]
    ldw r1, [0x02000000]
    addi r1, r1, 1
    stw r1, [0x02000000]
    ldw r0, [TIMER0_LIMIT]
    addi r0, r0, 37
    andi r0, r0, 0x3FF
    stw r0, [TIMER0_LIMIT]      ; the next compare value
    movi r0, 0
    stb r0, [INT_ACK]
    pop {r0, r1, r2}
    reti
start:
    setsp 0x02100000
    movi r0, 1
    stw r0, [INT_MASK]          ; IntMask: timer 0
    movi r0, 300
    stw r0, [TIMER0_LIMIT]
    movi r0, 0x0103
    stw r0, [TIMER0_CONTROL]
    setf 13
    li r7, 0x02400000
loop:
    li r1, 0x12345678
    addi r2, r1, 1000
    add r3, r3, r2
    xor r4, r4, r3
    stw r3, [r7 + 4]
    ldw r5, [r7 + 0x2000]
    add r5, r5, r4
    stw r5, [r7 + 0x2000]
    addi r6, r6, 1
    tst r6, 0x3FF
    bne loop
    ldhu r0, [VREG_PENDING]     ; polls: the idle detector counts them
    ldhu r0, [VREG_PENDING]
    bra loop
)");
    Boot();
    TestHost stepsHost;
    std::unique_ptr<BoardMachine> steps = std::make_unique<BoardMachine>();
    steps->romLoader = std::make_unique<RomLoader>();
    std::memcpy(steps->romLoader->AddRegion(0, BIOS_SIZE), Bios(), BIOS_SIZE);
    steps->romSet = &romSet;
    steps->host = &stepsHost;
    steps->cpu.stepEachInstruction = true;
    ASSERT_TRUE(steps->Init());
    for (int frame = 0; frame < 4; ++frame) {
        board->RunFrame();
        steps->RunFrame();
        ASSERT_EQ(Snapshot(*board), Snapshot(*steps)) << "frame " << frame;
    }
    EXPECT_GT(Ram(0), 4u * 500) << "the timer interrupted the loop";
    EXPECT_NE(Ram(0x1000), Ram(0x1004)) << "at different places";
}

// The demo: pictures, sound and RAM of every frame, with coins pressed.
TEST_F(RunningCode, TheDemoRunsTheSameInBlocksAndInSteps) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE) << "the build makes the demo BIOS";
    DemoBoard blocks(bios, 20), steps(bios, 20, true);
    for (int f = 0; f < 60; ++f) {
        blocks.Frame();
        steps.Frame();
        ASSERT_EQ(Snapshot(*blocks.board), Snapshot(*steps.board)) << "frame " << f;
    }
    EXPECT_EQ(blocks.pictures, steps.pictures);
    EXPECT_EQ(blocks.host.mixedLeft, steps.host.mixedLeft);
    EXPECT_EQ(blocks.host.mixedRight, steps.host.mixedRight);
}

}  // namespace
