// Reset, the execution loop, interrupt entry, state images and the decoder.
#include <array>

#include "core/state_file.h"
#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "tests/cpu/cpu_harness.h"
#include "tests/temp_folder.h"

namespace {

using CoreTest = CpuHarness;

// Word(i) reaches the registers by number, and word 8 is PC. The words start out nonzero so that
// one which Reset leaves untouched shows up.
TEST_F(CoreTest, ResetZeroesStateAndLoadsTheResetVector) {
    SetRam32(0, 0x1234);
    for (unsigned i = 0; i < 16; ++i) cpu.Word(i) = 0xDEAD0000 + i;
    cpu.stopRequest = 1;
    cpu.Reset();
    EXPECT_EQ(cpu.PC, 0x1234u);
    EXPECT_EQ(cpu.stopRequest, 0);
    for (unsigned i = 0; i < 16; ++i) {
        // PC holds the loaded vector, not 0, and was checked above.
        if (i == 8) continue;
        EXPECT_EQ(cpu.Word(i), 0u) << "word " << i;
    }
}

TEST_F(CoreTest, RunZeroAndRunWhileStoppedExecuteNothing) {
    // Load points the reset vector at 0x400, so Reset must follow it for PC to start at the first
    // movi.
    Load("movi r1, 1\nmovi r1, 2\ndone:");
    cpu.Reset();
    cpu.Run(0);
    EXPECT_EQ(cpu.PC, 0x400u);
    EXPECT_EQ(cpu.R[1], 0u);
    // Run does not clear stopRequest itself, so the test has to lower it before the last Run can
    // execute anything.
    cpu.stopRequest = 1;
    cpu.Run(5);
    EXPECT_EQ(cpu.PC, 0x400u);
    EXPECT_EQ(cpu.R[1], 0u);
    cpu.stopRequest = 0;
    cpu.Run(1);
    EXPECT_EQ(cpu.R[1], 1u);
    EXPECT_EQ(cpu.PC, 0x402u);
}

TEST_F(CoreTest, EveryInstructionUsesOneUnitOfBudget) {
    // The four instructions before loop sit at 0x400 to 0x406, two bytes each. The 0xffff in the
    // middle is a no-operation that still costs one unit.
    Load("ext 1\n .half 0xffff\n movi r1, 1\n addi r1, r1, 1\n loop: bra loop");
    cpu.Reset();
    cpu.Run(3);
    EXPECT_EQ(cpu.PC, 0x406u);
    // ER is 1, so movi gives 1 << 4 | 1 = 0x11. The no-operation in between left the extension
    // pending.
    EXPECT_EQ(cpu.R[1], 0x11u);
    cpu.Run(1000);
    // The branch jumps to itself, so whatever is left of the budget is spent at this address.
    EXPECT_EQ(cpu.PC, Sym("loop"));
}

TEST_F(CoreTest, StopRequestFromADeviceHandlerEndsTheSlice) {
    Load(R"(
        ldw r1, [DEVICE + 8]
    after:
        addi r2, r2, 1
        addi r2, r2, 1
    done:)");
    cpu.Reset();
    cpu.Run(100);
    EXPECT_EQ(deviceReads, 1u);
    // DevRead32 returns the address XOR 0x12345678. The load that raised the stop therefore still
    // finished and wrote its register.
    EXPECT_EQ(cpu.R[1], (DEVICE + 8) ^ 0x12345678u);
    EXPECT_EQ(cpu.PC, Sym("after"));
    EXPECT_EQ(cpu.R[2], 0u) << "the rest of the budget is dropped";
    // stopRequest is still set from the device read, so this second Run executes nothing.
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("after"));
}

TEST_F(CoreTest, InterruptWithInterruptsDisabledOnlyClearsStop) {
    cpu.Reset();
    cpu.PC = 0x500;
    cpu.SP = 0x2000;
    // SR_I is left out on purpose. VEC is set to show that it does not get an interrupt accepted
    // by itself.
    cpu.SR = SR_VEC | SR_E | SR_CY;
    cpu.stopRequest = 1;
    // The copy of RAM shows that nothing was pushed, which SP alone would not prove.
    const std::vector<uint8_t> before = ram;
    cpu.Interrupt(3);
    EXPECT_EQ(cpu.stopRequest, 0);
    EXPECT_EQ(cpu.PC, 0x500u);
    EXPECT_EQ(cpu.SP, 0x2000u);
    EXPECT_EQ(cpu.SR, SR_VEC | SR_E | SR_CY);
    EXPECT_TRUE(ram == before);
}

TEST_F(CoreTest, InterruptEntryAndReturn) {
    Load(R"(
        setsp 0x2000
        setf 13
        ext 7               ; pending across the interrupt
    resume:
        addi r3, r0, 1
    done:
    shared:
        movi r4, 1
        reti
    own:
        movi r4, 2
        reti)");
    // Word 8 is the shared vector used without SR_VEC; with it, vector 0x25 reads its own word at
    // 0x94. Both are written after Load, which copies its image over RAM from address 0.
    SetRam32(8, Sym("shared"));
    SetRam32(0x25 * 4, Sym("own"));
    for (const bool vec : {false, true}) {
        cpu.Reset();
        // RunTo takes single steps, so it stops exactly between ext and the addi that would use
        // it.
        RunTo("resume");
        cpu.SR |= SR_BIT9 | SR_CY | (vec ? SR_VEC : 0);
        const uint32_t sr = cpu.SR;
        cpu.stopRequest = 1;
        cpu.Interrupt(0x25);
        EXPECT_EQ(cpu.stopRequest, 0);
        EXPECT_EQ(cpu.SP, 0x2000u - 8);
        EXPECT_EQ(Ram32(0x2000 - 4), Sym("resume"));
        EXPECT_EQ(Ram32(0x2000 - 8), sr) << "SR pushed with E as it was";
        // E has to be clear in the handler, or its movi would absorb the pending ER of 7. The
        // pushed copy still has E set, and reti brings it back.
        EXPECT_EQ(cpu.SR, sr & ~(SR_I | SR_E | SR_BIT9));
        EXPECT_EQ(cpu.PC, Sym(vec ? "own" : "shared")) << "no adjustment by 2";
        // Two units cover movi and reti.
        cpu.Run(2);
        EXPECT_EQ(cpu.R[4], vec ? 2u : 1u);
        EXPECT_EQ(cpu.PC, Sym("resume"));
        EXPECT_EQ(cpu.SR, sr);
        RunTo();
        // ER is 7 and r0 is 0, so the immediate becomes 7 << 4 | 1 = 0x71.
        EXPECT_EQ(cpu.R[3], 0x71u) << "the extension survived the interrupt";
    }
}

// The state file keeps the processor as one entry "SE3208": the 56-byte block of R0-R7, PC,
// SR, SP, ER and the two reserved words, each little-endian. Loading it replaces those words
// (a short entry only its own bytes), clears the scratch words and leaves stopRequest alone.
TEST_F(CoreTest, StateFileEntry) {
    InTempFolder folder;
    StateFile file;
    file.Begin("cputest");
    StateChunks chunks(file);
    // Serialize registers where the words live, not their values. The words filled in below, after
    // this call, are the ones Save writes.
    cpu.Serialize(chunks);
    ASSERT_EQ(file.chunks.size(), 1u);
    EXPECT_EQ(file.chunks[0].name, "SE3208");
    EXPECT_EQ(file.chunks[0].size, 56u);
    for (unsigned i = 0; i < 14; ++i) cpu.Word(i) = 0x11223300 + i;
    cpu.scratch[0] = 0x77;
    ASSERT_TRUE(file.Save(1));

    ZipReader reader;
    ASSERT_TRUE(reader.Open("STATES/cputest1.sta"));
    ZipEntryInfo info;
    ASSERT_TRUE(reader.GetEntryInfo(reader.FindEntryByName("SE3208"), info));
    EXPECT_EQ(info.uncompressedSize, 56u) << "exactly 56 bytes";
    std::array<uint8_t, 56> image{};
    ASSERT_EQ(reader.ReadEntry(reader.FindEntryByName("SE3208"), image.data(), 56), 56u);
    reader.Close();
    for (unsigned i = 0; i < 14; ++i) {
        // Word i is 0x11223300 + i, so in little-endian order its first byte is i and its last is
        // 0x11.
        EXPECT_EQ(image[i * 4], i);
        EXPECT_EQ(image[i * 4 + 3], 0x11);
    }

    Se3208Cpu other{*space};
    StateFile otherFile;
    otherFile.Begin("cputest");
    StateChunks otherChunks(otherFile);
    other.Serialize(otherChunks);
    other.stopRequest = 1;
    other.scratch[1] = 5;
    ASSERT_EQ(otherFile.Load(1), StateLoadResult::Loaded);
    // The scratch words lie outside the 56-byte entry, so they are cleared by this call, which has
    // to follow the load.
    other.StateFileLoaded();
    for (unsigned i = 0; i < 14; ++i) EXPECT_EQ(other.Word(i), 0x11223300u + i);
    EXPECT_EQ(other.stopRequest, 1) << "a load leaves stopRequest alone";
    EXPECT_EQ(other.scratch[1], 0u);

    // A short entry replaces only its own bytes.
    const uint8_t shortImage[6] = {1, 0, 0, 0, 2, 0};
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.Begin("STATES/cputest2.sta"));
        ASSERT_TRUE(writer.AddEntry("SE3208", shortImage, sizeof shortImage));
        ASSERT_TRUE(writer.Commit());
    }
    ASSERT_EQ(otherFile.Load(2), StateLoadResult::Loaded);
    EXPECT_EQ(other.R[0], 1u);
    // Bytes 4 and 5 of the entry replace the low half of 0x11223301, giving 0x11220002. The upper
    // half stays.
    EXPECT_EQ(other.R[1], 0x11220002u);
    EXPECT_EQ(other.R[2], 0x11223302u);
}

TEST_F(CoreTest, ExampleOpcodes) {
    // 0xC007: ADD r7 = r0 + r0.
    Load(".half 0xc007\n.half 0x4000\n.half 0x7fff\n.half 0xdf00\n.half 0x9603\ndone:");
    cpu.Reset();
    cpu.R[0] = 5;
    cpu.SP = 0x2000;
    cpu.Run(1);
    EXPECT_EQ(cpu.R[7], 10u);
    EXPECT_EQ(cpu.R[0], 5u);
    // 0x4000, 0x7FFF: EXT with fields 0 and 0x3FFF.
    cpu.Run(1);
    EXPECT_EQ(cpu.ER, 0u);
    EXPECT_EQ(cpu.SR & SR_E, SR_E);
    cpu.Run(1);
    // E was already set, so the field is shifted in below the old ER of 0. As a first prefix,
    // 0x3FFF would have been sign-extended to 0xFFFFFFFF.
    EXPECT_EQ(cpu.ER, 0x3FFFu);
    // Without this the CALL would build its displacement from ER instead of using 0.
    cpu.SR &= ~SR_E;
    // 0xDF00: CALL with displacement 0 pushes the next address and continues there.
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, 0x408u);
    EXPECT_EQ(cpu.SP, 0x2000u - 4);
    EXPECT_EQ(Ram32(0x2000 - 4), 0x408u);
    // 0x9603: PUSH {PC, SR, R1, R0}.
    cpu.R[1] = 0x99;
    cpu.Run(1);
    // Four words go below the return address that CALL pushed: 4 + 16 = 20 bytes.
    EXPECT_EQ(cpu.SP, 0x2000u - 20);
    EXPECT_EQ(Ram32(0x2000 - 20), 5u);
    EXPECT_EQ(Ram32(0x2000 - 16), 0x99u);
    // The pushed PC is the address of the PUSH itself, 0x408, not of the instruction after it.
    EXPECT_EQ(Ram32(0x2000 - 8), 0x408u);
    EXPECT_EQ(se3208::DisassembleOne(0x9603, 0), "push {r0, r1, sr, pc}");
}

// The rows of the opcode map that hold no instruction, written out from the map itself.
bool IsNoOperationRow(uint16_t op) {
    // Row 7 is split again by the low three bits. Values 0 to 3 are instructions and 4 to 7 are
    // empty, which is what bit 2 tells.
    if ((op & 0xE000) == 0xA000 && ((op >> 6) & 7) == 7) return op & 4;
    if ((op & 0xF000) == 0xC000 && ((op >> 6) & 7) == 7) return op & 4;
    if ((op & 0xFF00) == 0xE000) {
        const unsigned o = (op >> 4) & 15;
        // Rows 0 and 1 sign-extend, 8 and 9 jump and call, 10 and 11 set and clear an SR bit, and
        // 12 is the trap.
        return !(o == 0 || o == 1 || (o >= 8 && o <= 12));
    }
    if ((op & 0xFF00) == 0xE100) return true;  // between the register group and ADDSP
    if ((op & 0xFC00) == 0xE400) {
        const unsigned o = (op >> 7) & 7;
        return o == 2 || o == 6;
    }
    if ((op & 0xF800) == 0xF000) return ((op >> 3) & 3) == 3;
    // Only 0xF800 to 0xF9FF, the multiply, is in use here.
    if ((op & 0xF800) == 0xF800) return (op & 0xFE00) != 0xF800;
    if ((op & 0xF000) == 0x9000) return (op & 0x7FF) == 0;  // PUSH or POP of nothing
    return false;
}

TEST_F(CoreTest, DecoderAssignsNoOperationExactlyToTheEmptyRows) {
    BuildDispatchTable();
    // 0xFFFF lies in an empty row, so its handler serves as the sample for the comparisons below.
    const InstructionHandler nop = Decode(0xFFFF);
    unsigned count = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        const bool empty = IsNoOperationRow(uint16_t(op));
        count += empty;
        ASSERT_EQ(Decode(uint16_t(op)) == nop, empty) << std::hex << op;
        ASSERT_EQ(dispatchTable[op].handler, Decode(uint16_t(op))) << std::hex << op;
    }
    EXPECT_TRUE(IsNoOperationRow(0xC1C4));
    // The rows add up to 512 + 256 + 144 + 256 + 256 + 512 + 1536 + 2 = 3474.
    EXPECT_GT(count, 3000u);
}

TEST_F(CoreTest, NoOperationsChangeNothing) {
    for (uint32_t i = 0; i < RAM_SIZE; ++i) ram[i] = uint8_t(i * 7 + (i >> 8));
    const std::vector<uint8_t> before = ram;
    for (uint32_t op = 0; op < 65536; ++op) {
        if (!IsNoOperationRow(uint16_t(op))) continue;
        ram[0x400] = uint8_t(op);
        ram[0x401] = uint8_t(op >> 8);
        Se3208Cpu c{*space};
        for (unsigned n = 0; n < 16; ++n) c.Word(n) = 0x1000 + n * 0x404;
        c.PC = 0x400;
        // E is set too, since a no-operation must leave a pending extension in place.
        c.SR = SR_V | SR_N | SR_Z | SR_CY | SR_BIT9 | SR_E | SR_VEC | SR_I;
        uint32_t words[16];
        for (unsigned n = 0; n < 16; ++n) words[n] = c.Word(n);
        c.Run(1);
        ASSERT_EQ(c.PC, 0x402u) << std::hex << op;
        for (unsigned n = 0; n < 16; ++n) {
            if (n == 8) continue;
            ASSERT_EQ(c.Word(n), words[n]) << std::hex << op << " word " << n;
        }
        // The two opcode bytes are put back first, so the whole of RAM can be compared with the
        // copy.
        ram[0x400] = before[0x400];
        ram[0x401] = before[0x401];
        ASSERT_TRUE(ram == before) << std::hex << op;
    }
}

}  // namespace
