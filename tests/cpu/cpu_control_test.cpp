// Branches, calls, jumps, traps, the SR bit instructions and the extension register.
#include "tests/cpu/cpu_harness.h"

namespace {

// Follows control flow through the emulated CPU: code is loaded at 0x400, run a few instructions
// at a time, and PC, SR, the stack and the registers are checked between steps. Two tables drive
// the conditional branches and the operand forms of EXT; the other tests are written out singly.
// EXT leaves its value in ER and sets E, and a later instruction that uses the extension clears E,
// so many tests look at that bit as well as at the target.
struct BranchCase {
    const char* mnemonic;
    uint32_t takenFlags;
    uint32_t notTakenFlags;
};

// Conditions that depend on several flags have two rows, one for each way to fail or succeed. The
// signed ones compare N with V: bgt is taken with both set or both clear, provided Z is clear.
// Extra flags in a row, such as CY for bne, must make no difference.
const BranchCase kBranchCases[] = {
    {"bvc", 0, SR_V},
    {"bvs", SR_V, 0},
    {"bpl", SR_Z, SR_N},
    {"bmi", SR_N, SR_V},
    {"bne", SR_N | SR_CY, SR_Z},
    {"beq", SR_Z, SR_CY},
    {"bcc", SR_Z, SR_CY},
    {"bcs", SR_CY, SR_Z},
    {"bgt", SR_N | SR_V, SR_Z},
    {"bgt", 0, SR_N},
    {"blt", SR_N, SR_N | SR_V},
    {"blt", SR_V, 0},
    {"bge", SR_N | SR_V, SR_V},
    {"bge", SR_Z, SR_N},
    {"ble", SR_Z, 0},
    {"ble", SR_N, SR_N | SR_V},
    {"bhi", SR_N, SR_CY},
    {"bhi", SR_V, SR_Z},
    {"bls", SR_CY, 0},
    {"bls", SR_Z, SR_N | SR_V},
    {"bra", FLAGS, FLAGS},  // always taken
};

class BranchTest : public CpuHarness, public ::testing::WithParamInterface<BranchCase> {
public:
    // r3 = 2 when taken, 1 when not; an EXT before the branch is consumed either way.
    void RunWith(uint32_t flags) {
        Load(std::string("ext 0\n") + GetParam().mnemonic + " taken\n movi r3, 1\n bra done\ntaken: movi r3, 2\ndone:");
        // A fatal assertion inside Load returns only from Load, so the failure has to be tested
        // for here before unassembled code is run.
        if (HasFatalFailure()) return;
        cpu.Reset();
        // Set after Reset, which would zero it. Two steps then execute the EXT and the branch
        // alone, so SR is checked before other instructions can change it.
        cpu.SR = flags;
        cpu.Run(2);
        EXPECT_EQ(cpu.SR, flags & ~SR_E) << "a branch changes no flag and clears E";
        RunTo();
    }
};

TEST_P(BranchTest, TakenAndNotTaken) {
    RunWith(GetParam().takenFlags);
    EXPECT_EQ(cpu.R[3], 2u) << GetParam().mnemonic << " with SR " << std::hex << GetParam().takenFlags;
    if (std::string(GetParam().mnemonic) == "bra") return;
    RunWith(GetParam().notTakenFlags);
    EXPECT_EQ(cpu.R[3], 1u) << GetParam().mnemonic << " with SR " << std::hex << GetParam().notTakenFlags;
}

// The index keeps the names unique, since bgt and others occur twice.
INSTANTIATE_TEST_SUITE_P(Conditions, BranchTest, ::testing::ValuesIn(kBranchCases), [](const auto& info) {
    return std::string(info.param.mnemonic) + "_" + std::to_string(info.index);
});

using ControlTest = CpuHarness;

TEST_F(ControlTest, BranchDisplacements) {
    // Field 0xFF with Z set branches to itself; far branches take one and two prefixes.
    Load(R"(
    self:
        beq self
        bra forward
        .org 0x8000
    forward:
        bra back
        .org 0x400 + 0x1000
    back:
        movi r3, 1
    done:)");
    cpu.Reset();
    cpu.SR = SR_Z;
    cpu.Run(3);
    // Displacements count from the next instruction: field 0xFF is -1, doubled to -2, and 0x402 -
    // 2 is the branch itself. With Z clear it falls through instead.
    EXPECT_EQ(cpu.PC, Sym("self"));
    cpu.SR = 0;
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, Sym("self") + 2);
    RunTo("forward", 4);
    RunTo("back", 4);
    RunTo("done", 2);
}

TEST_F(ControlTest, ExtendedDisplacementForms) {
    // One EXT: ((ER & 0x7FFFFF) << 8 | field) * 2, so ER = -1 and field 0xFE give -4.
    Load("ext 0x3fff\n bra . - 2\ndone:");
    cpu.Reset();
    cpu.Run(2);
    // The branch sits at 0x402, so the base is 0x404 and -4 leads back to 0x400.
    EXPECT_EQ(cpu.PC, 0x400u);
    // Two EXT: ER = 0x800080; bit 23 is masked off, leaving 0x80 << 8 (* 2 = 0x10000).
    Load("ext 0x200\n ext 0x80\n branch: bra . + 2\ndone:");
    cpu.Reset();
    cpu.Run(3);
    EXPECT_EQ(cpu.PC, Sym("branch") + 2 + 0x10000);
    EXPECT_EQ(cpu.SR & SR_E, 0u);
}

TEST_F(ControlTest, CallAndReturns) {
    Exec(R"(
        setsp 0x2000
        call sub            ; pushes the address after the CALL
    after_call:
        li r1, sub2
        callr r1
    after_callr:
        li r2, target
        jmp r2
        movi r5, 99
    target:
        bra done
    sub:
        ldw r3, [sp]
        ret
    sub2:
        ldw r4, [sp]
        pop {pc}
    done:)");
    EXPECT_EQ(cpu.R[3], Sym("after_call"));
    EXPECT_EQ(cpu.R[4], Sym("after_callr"));
    EXPECT_EQ(cpu.R[5], 0u);
    // Both RET and POP {PC} must take off exactly the word that the call pushed.
    EXPECT_EQ(cpu.SP, 0x2000u);
}

TEST_F(ControlTest, CallrReadsItsRegisterAfterThePush) {
    // CALLR SP: the target is SP after the return address went below it.
    Load(R"(
        li r1, 0x3004
        setsp r1
    site:
        callr sp
    done:)");
    cpu.Reset();
    RunTo("site");
    cpu.Run(1);
    EXPECT_EQ(cpu.SP, 0x3000u);
    // Reading the register before the push would have given 0x3004.
    EXPECT_EQ(cpu.PC, 0x3000u);
    EXPECT_EQ(Ram32(0x3000), Sym("done"));
}

TEST_F(ControlTest, CallClearsExtensionAndUsesIt) {
    Load(R"(
        setsp 0x2000
        ext 0
    site:
        call sub
    done:
        nop
    sub:
        ret)");
    cpu.Reset();
    RunTo("site");
    // Confirms that the extension is pending, or the later check that CALL clears E would prove
    // nothing.
    EXPECT_TRUE(cpu.SR & SR_E);
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, Sym("sub"));
    EXPECT_EQ(cpu.SR & SR_E, 0u);
    EXPECT_EQ(Ram32(0x2000 - 4), Sym("done"));
}

TEST_F(ControlTest, JumpAndCallThroughWordsFourteenAndFifteen) {
    Load(R"(
        jmp r14
        .org 0x600
    t14:
        callr r15
        .org 0x700
    t15:
        sextb r14
    done:)");
    cpu.Reset();
    // Reset zeroes SP and the scratch words, so they are filled in afterwards. Register numbers 14
    // and 15 name scratch[0] and scratch[1].
    cpu.SP = 0x2000;
    cpu.scratch[0] = 0x600;
    cpu.scratch[1] = 0x700;
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, 0x600u);
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, 0x700u);
    EXPECT_EQ(Ram32(0x2000 - 4), 0x602u);
    cpu.scratch[0] = 0x80;
    cpu.Run(1);
    EXPECT_EQ(cpu.scratch[0], 0xFFFFFF80u);
    EXPECT_EQ(cpu.SR & FLAGS, SR_N);
    EXPECT_EQ(cpu.stopRequest, 0);
}

TEST_F(ControlTest, TrapWithInterruptsEnabled) {
    Load(R"(
        setsp 0x2000
        setf 13
        setf 9
        ext 5
    trap_at:
        trap 3
    back:
        nop
    done:
    handler:
        movi r3, 1
        pop {sr, pc})");
    // TRAP 3 takes its target from vector word 0x13, at 0x13 * 4 = 0x4C. PC is pushed first and SR
    // below it, matching the handler's pop.
    SetRam32(0x4C, Sym("handler"));
    cpu.Reset();
    RunTo("trap_at");
    const uint32_t srBefore = cpu.SR;
    EXPECT_EQ(srBefore, SR_I | SR_BIT9 | SR_E);
    cpu.Run(1);
    EXPECT_EQ(cpu.PC, Sym("handler"));
    EXPECT_EQ(cpu.SR, 0u) << "I, E and bit 9 cleared";
    EXPECT_EQ(Ram32(0x2000 - 4), Sym("back"));
    EXPECT_EQ(Ram32(0x2000 - 8), srBefore);
    cpu.Run(2);
    EXPECT_EQ(cpu.PC, Sym("back"));
    EXPECT_EQ(cpu.SR, srBefore);
    EXPECT_EQ(cpu.R[3], 1u);
}

TEST_F(ControlTest, TrapWithInterruptsDisabledDoesNothing) {
    Load(R"(
        setsp 0x2000
        ext 5
        trap 3
        addi r3, r0, 1     ; the extension is still pending
    done:)");
    // A valid-looking vector makes a trap that is wrongly taken leave the code, so the run would
    // not reach its end normally.
    SetRam32(0x4C, 0x4000);
    cpu.Reset();
    RunTo();
    EXPECT_EQ(cpu.SP, 0x2000u);
    EXPECT_EQ(cpu.R[3], 0x51u);
}

TEST_F(ControlTest, SetfClrf) {
    Exec(R"(
        setf 15
        setf 0
        setf 12
        clrf 12
        ext 0x12
        clrf 11
        setf 11            ; E by hand: ER (0x12) is used by the next immediate
        addi r3, r0, 4
        setf 11
        clrf 11            ; and dropped again
        addi r4, r0, 4
    done:)");
    // Only bits 15 and 0 remain. Clearing E does not erase ER: setting it again by hand gives 0x12
    // << 4 | 4 = 0x124.
    EXPECT_EQ(cpu.SR, 0x8001u);
    EXPECT_EQ(cpu.R[3], 0x124u);
    EXPECT_EQ(cpu.R[4], 4u);
}

// The extension register: chaining and the operand forms.
struct ExtCase {
    const char* name;
    const char* code;
    uint32_t r3;
};

// Most immediates supply their low 4 bits below ER: with ER = 0x12, movi -11 (0xF5) gives 0x125.
// ADDSP supplies 8 instead, so ER = 0x4002 adds 0x400200 + 4. Two prefixes chain by 14 bits: 0x123
// << 14 | 0x3456 = 0x48F456, and movi 7 makes that 0x048F4567.
const ExtCase kExtCases[] = {
    {"two_ext_movi", "ext 0x123\n ext 0x3456\n movi r3, 7", 0x048F4567},
    {"one_ext_movi_high_field_bits_ignored", "ext 0x12\n movi r3, -11", 0x125},
    {"one_ext_addi", "li r1, 1\n ext 0x3fff\n addi r3, r1, 0", 0xFFFFFFF1},
    {"two_ext_addi", "li r1, 1\n ext 0x3fff\n ext 0x3fff\n addi r3, r1, -1", 0},
    {"two_ext_cmpi", "li r1, 0x12345678\n ext 0x48d\n ext 0x567\n cmpi r1, -8\n movi r3, 0\n beq done\n movi r3, 1",
     0},
    {"ext_then_register_add_keeps_e", "ext 1\n add r4, r5, r6\n addi r3, r0, 2", 0x12},
    {"ext_survives_cmp_tst_mov_neg", "ext 2\n cmp r1, r2\n tst r1, r2\n mov r4, r5\n neg r4, r5\n ori r3, r0, 1",
     0x21},
    {"ext_survives_noop", "ext 2\n .half 0xffff\n .half 0xc1c4\n ori r3, r0, 1", 0x21},
    {"one_ext_leasp", "setsp 0x1000\n ext 0x40\n leasp r3, 3", 0x1403},
    {"two_ext_setsp", "ext 0x3ff\n ext 0x3fff\n setsp -1\n leasp r3, 0", 0x0FFFFFFF},
    {"two_ext_addsp", "setsp 0\n ext 1\n ext 2\n addsp 4\n leasp r3, 0", 0x00400204},
    {"tsti_extended", "li r1, 0x100\n ext 0x10\n tsti r1, 0\n movi r3, 1\n bne done\n movi r3, 2", 1},
};

class ExtTest : public CpuHarness, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(ExtTest, Operand) {
    Exec(std::string(GetParam().code) + "\ndone:");
    EXPECT_EQ(cpu.R[3], GetParam().r3) << GetParam().code;
    EXPECT_EQ(cpu.SR & SR_E, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExtTest, ::testing::ValuesIn(kExtCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, ExtChainsIntoEr) {
    Load("ext 0x2000\n ext 1\ndone:");
    cpu.Reset();
    cpu.Run(1);
    // With E clear, EXT sign-extends its 14-bit field, whose top bit is set here. With E set, the
    // next one shifts ER left by 14 and adds its field unsigned.
    EXPECT_EQ(cpu.ER, 0xFFFFE000u);
    EXPECT_EQ(cpu.SR, SR_E);
    cpu.Run(1);
    EXPECT_EQ(cpu.ER, 0xF8000001u);
    EXPECT_EQ(cpu.SR, SR_E);
}

}  // namespace
