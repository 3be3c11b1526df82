// Loads, stores, stack forms, PUSH/POP and the stack-pointer instructions.
#include "tests/cpu/cpu_harness.h"

namespace {

// One load per case: `code` runs in front of the shared data bytes and `r3` is the full 32-bit
// value R3 must hold afterwards, so a sign-extending load of 0x80 expects 0xffffff80. The name
// becomes part of the test's name, so it has to be unique and use only letters, digits and
// underscores.
struct LoadCase {
    const char* name;
    const char* code;  // data is at `data` (0x8000): 80 FF 00 80 78 56 34 12 ...
    uint32_t r3;
};

// The fixed .org keeps the bytes at 0x8000 however long the code in front of them is. Words are
// little-endian: the four bytes at data + 4 (78 56 34 12) load as 0x12345678, and the four from
// data + 1 (FF 00 80 78) as 0x788000FF.
const char* kData = R"(
    .org 0x8000
data: .byte 0x80, 0xff, 0x00, 0x80, 0x78, 0x56, 0x34, 0x12, 0x11, 0x22, 0x33, 0x44
)";

// The base and offset of a case add up to an address inside the data, for example 0x7000 + 0x1004
// = 0x8004. The exception is absolute_small, which reads the reset vector at address 0, where the
// harness put the address of `start`, 0x400.
const LoadCase kLoadCases[] = {
    {"ldb_sign", "li r1, data\n ldb r3, [r1]", 0xffffff80},
    {"ldbu_zero", "li r1, data\n ldbu r3, [r1]", 0x80},
    {"ldh_sign", "li r1, data\n ldh r3, [r1 + 2]", 0xffff8000},
    {"ldhu_zero", "li r1, data\n ldhu r3, [r1 + 2]", 0x8000},
    {"ldw", "li r1, data\n ldw r3, [r1 + 4]", 0x12345678},
    {"ldw_unaligned", "li r1, data + 1\n ldw r3, [r1]", 0x788000ff},
    {"ldh_odd", "li r1, data + 5\n ldh r3, [r1]", 0x3456},
    {"ldhu_odd", "li r1, data + 1\n ldhu r3, [r1]", 0x00ff},
    {"ldw_negative_offset", "li r1, data + 0x100\n ldw r3, [r1 - 0xfc]", 0x12345678},
    {"ldw_large_offset", "li r1, data - 0x1000\n ldw r3, [r1 + 0x1004]", 0x12345678},
    // Base field 0: absolute addressing whatever r0 holds.
    {"absolute_ignores_r0", "li r0, 0x40\n ldw r3, [data + 4]", 0x12345678},
    {"absolute_small", "li r0, 0x100\n ldw r3, [0]", 0x400},
    {"absolute_byte", "li r0, 1\n ldbu r3, [data + 9]", 0x22},
    // Stack base.
    {"ldw_sp", "li r1, data\n setsp r1\n ldw r3, [sp + 8]", 0x44332211},
    {"ldb_sp", "li r1, data\n setsp r1\n ldb r3, [sp + 1]", 0xffffffff},
    {"ldbu_sp", "li r1, data\n setsp r1\n ldbu r3, [sp + 1]", 0xff},
    {"ldh_sp", "li r1, data\n setsp r1\n ldh r3, [sp + 2]", 0xffff8000},
    {"ldhu_sp", "li r1, data\n setsp r1\n ldhu r3, [sp + 6]", 0x1234},
};

class LoadTest : public CpuHarness, public ::testing::WithParamInterface<LoadCase> {};

// `done` is placed between the code and the data, so Exec stops before PC runs on towards the data
// bytes. SR is compared as a whole: an `li` or offset that needed an EXT must have had its E bit
// used up by the time the load is over.
TEST_P(LoadTest, Value) {
    const LoadCase& c = GetParam();
    Exec(std::string(c.code) + "\ndone:\n" + kData);
    EXPECT_EQ(cpu.R[3], c.r3) << c.code;
    EXPECT_EQ(cpu.SR, 0u) << "loads change no flag and leave E clear";
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MemoryTest = CpuHarness;

// The first sixteen bytes are set to 0xFF so that a store that is too wide shows up as a changed
// neighbour. The unaligned word goes to 0x9009-0x900c, next to the byte at 0x900d that must stay
// 0xFF.
TEST_F(MemoryTest, StoresWriteOnlyTheirWidth) {
    Exec(R"(
        li r1, 0x9000
        li r2, 0x12345678
        li r3, -1
        stw r3, [r1]
        stw r3, [r1 + 4]
        stw r3, [r1 + 8]
        stw r3, [r1 + 12]
        sth r2, [r1]
        stb r2, [r1 + 5]
        li r4, 0x9009
        stw r2, [r4]        ; unaligned
        setsp r1
        stb r0, [sp + 15]
        sth r0, [sp + 14]
        stw r2, [sp + 0x20]
    done:)");
    const uint8_t expect[] = {0x78, 0x56, 0xff, 0xff, 0xff, 0x78, 0xff, 0xff, 0xff, 0x78, 0x56, 0x34, 0x12};  // 0x9000..0x900c
    for (unsigned i = 0; i < sizeof(expect); ++i) EXPECT_EQ(ram[0x9000 + i], expect[i]) << "byte " << i;
    EXPECT_EQ(ram[0x900d], 0xff);
    // R0 is still zero from the reset. The halfword store at SP + 14 covers both 0x900e and
    // 0x900f, the second of which the byte store had already cleared.
    EXPECT_EQ(ram[0x900e], 0);
    EXPECT_EQ(ram[0x900f], 0);
    EXPECT_EQ(Ram32(0x9020), 0x12345678u);
}

TEST_F(MemoryTest, StackOffsetForms) {
    // Field 0xFF of the word form reaches SP + 0x3FC; with ER = 1 and field 3, SP + 0x1C.
    Load(R"(
        li r1, 0x8000
        setsp r1
        ldw r3, [sp + 0x3fc]
        ext 1
        ldw r4, [sp + 0xc]
        ext 0
        ldhu r5, [sp + 0x1e]
    done:)");
    SetRam32(0x8000 + 0x3fc, 0xAABBCCDD);
    SetRam32(0x8000 + 0x1c, 0x11223344);
    // A decoy at the offset the second load would use if its prefix were ignored: R4 must get the
    // word at SP + 0x1C, (1 << 4) | 0xC, and not this one. The next line then overwrites the upper
    // half of this word, which is where the halfword load reads.
    SetRam32(0x8000 + 0xc, 0x55667788);
    SetRam32(0x8000 + 0xe, 0x9900);
    cpu.Reset();
    RunTo();
    EXPECT_EQ(cpu.R[3], 0xAABBCCDDu);
    EXPECT_EQ(cpu.R[4], 0x11223344u);
    // ER = 0, field 15 * 2 = 0x1E, low four bits 0xE: SP + 0xE.
    EXPECT_EQ(cpu.R[5], 0x9900u);
}

TEST_F(MemoryTest, OffsetsWithPrefixes) {
    // One and two EXT before a register-based load, and a negative extended offset.
    Load(R"(
        li r1, 0x100
        ext 0x100
        ldw r3, [r1 + 8]        ; r1 + 0x1008
        ext 0x3fff
        ldw r4, [r1 + 0xc]      ; r1 - 16 + 12 = r1 - 4
        ext 0
        ext 0x900
        ldbu r5, [r1 + 1]       ; r1 + 0x9001
    done:)");
    // With R1 = 0x100 the three loads reach 0x100 + 0x1008 = 0x1108, 0x100 - 4 = 0xFC and 0x100 +
    // 0x9001 = 0x9101. None of these lies in the program, which starts at 0x400 and is short.
    SetRam32(0x1108, 0xCAFEBABE);
    SetRam32(0xfc, 0x01020304);
    ram[0x9101] = 0x77;
    cpu.Reset();
    RunTo();
    EXPECT_EQ(cpu.R[3], 0xCAFEBABEu);
    EXPECT_EQ(cpu.R[4], 0x01020304u);
    EXPECT_EQ(cpu.R[5], 0x77u);
    EXPECT_EQ(cpu.SR & SR_E, 0u);
}

// Each `leasp` copies SP plus its offset into a register that is not written again, so one run
// leaves a snapshot of every step for the checks at the end.
TEST_F(MemoryTest, StackPointerInstructions) {
    Exec(R"(
        setsp 0x1000
        mov r6, r0
        leasp r6, 0
        addsp -512          ; imm8 0x80: SP - 0x200
        leasp r5, 0
        addsp 508           ; imm8 0x7F: + 0x1FC
        leasp r4, -4
        li r1, 0x3000
        setsp r1, 4
        leasp r3, 0
        ext 2
        addsp 0x10          ; (2 << 8) | 0x10
        leasp r2, 0
        li r0, 0x5000
        setsp 8             ; field 0: the value, not r0
        leasp r7, 0
    done:)");
    EXPECT_EQ(cpu.R[6], 0x1000u);
    EXPECT_EQ(cpu.R[5], 0x1000u - 0x200);
    // SP goes from 0x1000 to 0xE00 and then to 0xFFC; `leasp` adds -4 without moving SP, so R4 is
    // 0xFF8.
    EXPECT_EQ(cpu.R[4], 0x1000u - 0x200 + 0x1FC - 4);
    EXPECT_EQ(cpu.R[3], 0x3004u);
    EXPECT_EQ(cpu.R[2], 0x3004u + 0x210);
    EXPECT_EQ(cpu.R[7], 8u);
}

TEST_F(MemoryTest, PushPopOrderAndReturn) {
    // PUSH {PC, SR, R1, R0} (0x9603): R0 lowest, then R1, SR, PC (the PUSH's own address).
    Load(R"(
        setsp 0x2000
        li r0, 0x10
        li r1, 0x11
        setf 13
        setf 7
    here:
        push {r0, r1, sr, pc}
        movi r0, 0
        movi r1, 0
        pop {r0, r1}
        addsp 4            ; drop SR
        ldw r2, [sp]
        addsp 4
    done:)");
    cpu.Reset();
    // Running to the label and then for one instruction stops right after the PUSH, so the frame
    // can be read before the pops release it.
    RunTo("here");
    cpu.Run(1);
    EXPECT_EQ(cpu.SP, 0x2000u - 16);
    EXPECT_EQ(Ram32(0x2000 - 16), 0x10u);
    EXPECT_EQ(Ram32(0x2000 - 12), 0x11u);
    EXPECT_EQ(Ram32(0x2000 - 8), SR_I | SR_CY);
    EXPECT_EQ(Ram32(0x2000 - 4), Sym("here"));
    RunTo();
    EXPECT_EQ(cpu.R[0], 0x10u);
    EXPECT_EQ(cpu.R[1], 0x11u);
    EXPECT_EQ(cpu.R[2], Sym("here"));
    EXPECT_EQ(cpu.SP, 0x2000u);
}

TEST_F(MemoryTest, FullListPushAndPop) {
    Load(R"(
        setsp 0x2000
        li r0, 0xa0
        li r1, 0xa1
        li r2, 0xa2
        li r3, 0xa3
        li r4, 0xa4
        li r5, 0xa5
        li r6, 0xa6
        li r7, 0xa7
        ext 0x1234          ; ER; E survives the PUSH
    push_all:
        push {r0-r7, er, sr, pc}
        movi r0, 0
        movi r1, 0
        movi r7, 0
        li r2, -1
        clrf 11
    pop_all:
        pop {r0-r7, er, sr, pc}
        nop
    done:)");
    cpu.Reset();
    RunTo("push_all");
    cpu.Run(1);
    // Eleven words make 44 bytes: R0 to R7 from the bottom up, then ER at -12, SR at -8 and PC at
    // -4 from the old SP.
    EXPECT_EQ(cpu.SP, 0x2000u - 44);
    for (unsigned r = 0; r < 8; ++r) EXPECT_EQ(Ram32(0x2000 - 44 + 4 * r), 0xa0u + r) << "r" << r;
    EXPECT_EQ(Ram32(0x2000 - 12), 0x1234u);
    EXPECT_EQ(Ram32(0x2000 - 8), uint32_t(SR_E));
    EXPECT_EQ(Ram32(0x2000 - 4), Sym("push_all"));
    EXPECT_TRUE(cpu.SR & SR_E);
    RunTo("pop_all");
    // Resume at `done` with a status word of our choosing.
    SetRam32(0x2000 - 4, Sym("done"));
    // The POP must take this word into SR whole, bit 15 and E included, so E has to be set after
    // the instruction and not cleared by it.
    SetRam32(0x2000 - 8, SR_I | SR_Z | SR_E | 0x8000);
    SetRam32(0x2000 - 12, 0xABCD);
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, Sym("done"));
    EXPECT_EQ(cpu.SR, SR_I | SR_Z | SR_E | 0x8000);
    EXPECT_EQ(cpu.ER, 0xABCDu);
    EXPECT_EQ(cpu.SP, 0x2000u);
    for (unsigned r = 0; r < 8; ++r) EXPECT_EQ(cpu.R[r], 0xa0u + r) << "r" << r;
}

// The CALL writes its return address at offset 0xFC, and the PUSH writes R1 at 0xF8 and R0 at
// 0xF4. Reads return the address XOR 0x12345678, so the popped values show which address each
// register came from.
TEST_F(MemoryTest, StackOnADevicePage) {
    // Every push and pop is one word access through the handlers, with its full address.
    Load(R"(
        li r1, DEVICE + 0x100
        setsp r1
    call_site:
        call sub
    sub:
        push {r0, r1}
    pop_site:
        pop {r2, r3}
        pop {pc}
    done:)");
    cpu.Reset();
    RunTo("call_site");
    cpu.Run(1);
    EXPECT_EQ(lastDeviceWrite, DEVICE + 0xFC);
    EXPECT_EQ(cpu.PC, Sym("sub"));
    cpu.Run(1);
    EXPECT_EQ(lastDeviceWrite, DEVICE + 0xF4) << "R0 last, at the lowest address";
    EXPECT_EQ(cpu.SP, DEVICE + 0xF4);
    cpu.Run(1);
    // The first read already raises stopRequest, yet both words are popped: a stop takes effect
    // between instructions, not inside one.
    EXPECT_EQ(deviceReads, 2u);
    EXPECT_EQ(cpu.R[2], (DEVICE + 0xF4) ^ 0x12345678u);
    EXPECT_EQ(cpu.R[3], (DEVICE + 0xF8) ^ 0x12345678u);
    // Without this the next Run would execute nothing, because the request raised by the POP is
    // still up.
    cpu.stopRequest = 0;
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, (DEVICE + 0xFC) ^ 0x12345678u);
    EXPECT_EQ(cpu.SP, DEVICE + 0x100);
}

TEST_F(MemoryTest, PushAcrossAPageBoundary) {
    // The frame straddles the end of page 0 and the start of page 1 of the same buffer.
    Exec(R"(
        li r1, 0x10008
        setsp r1
        li r0, 0xA0
        li r2, 0xA2
        li r3, 0xA3
        push {r0-r3}
        pop {r4-r7}
    done:)");
    // SP falls from 0x10008 to 0xFFF8, so R0 and R1 land in page 0 and R2 and R3 in page 1. R1 is
    // pushed with the stack address it was loaded with, which is why R5 ends up as 0x10008.
    EXPECT_EQ(Ram32(0xFFF8), 0xA0u);
    EXPECT_EQ(Ram32(0x10004), 0xA3u);
    EXPECT_EQ(cpu.R[4], 0xA0u);
    EXPECT_EQ(cpu.R[5], 0x10008u);
    EXPECT_EQ(cpu.R[7], 0xA3u);
    EXPECT_EQ(cpu.SP, 0x10008u);
}

TEST_F(MemoryTest, PushAndPopWithoutSrKeepTheExtension) {
    Exec(R"(
        setsp 0x2000
        ext 3
        push {r1}
        pop {r1}
        addi r3, r0, 1      ; (3 << 4) | 1
    done:)");
    // R0 is zero, so the result is the immediate itself. Had the PUSH or the POP cleared E, the
    // ADDI would have added a plain 1.
    EXPECT_EQ(cpu.R[3], 0x31u);
}

}  // namespace
