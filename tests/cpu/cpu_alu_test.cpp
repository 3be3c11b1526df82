// Arithmetic, logic, shift and multiply instructions: results and every flag rule at its
// boundaries. Each case leaves its result in r3.
#include "tests/cpu/cpu_harness.h"

namespace {

// Runs short assembly snippets on the emulated CPU and compares r3 and the condition flags with
// values worked out by hand. Each table row becomes one test: its code is assembled, run to an
// appended end label, and then checked once. A row sets up its own registers and flags and relies
// on everything else starting at zero, which is why some rows use r0 as a zero operand.
struct AluCase {
    const char* name;
    const char* code;
    uint32_t r3;
    uint32_t flags;  // expected V, N, Z, CY and E
};

// In these rows setf 4, 5, 6 and 7 set V, N, Z and CY. They often come before li, so li must leave
// the flags alone. Borrow and overflow are separate: in sub_minus_one, 0x7fffffff - 0xffffffff
// borrows (CY) and also leaves the signed range (V). sbc_wraps_with_borrow takes 0xffffffff + 1
// from 0, so the result is 0 with both Z and CY. A shift by zero clears all four flags, even N for
// 0x80000000, and a register count of 32 acts as zero.
const AluCase kAluCases[] = {
    // add: carry out, signed overflow, zero.
    {"add_overflow", "li r1, 0x7fffffff\n li r2, 1\n add r3, r1, r2", 0x80000000, SR_N | SR_V},
    {"add_carry_zero", "li r1, 0xffffffff\n li r2, 1\n add r3, r1, r2", 0, SR_Z | SR_CY},
    {"add_both", "li r1, 0x80000000\n li r2, 0x80000000\n add r3, r1, r2", 0, SR_Z | SR_CY | SR_V},
    {"add_clears_old_flags", "setf 4\n setf 5\n setf 6\n setf 7\n li r1, 1\n li r2, 2\n add r3, r1, r2", 3, 0},
    {"adc_carry_in", "setf 7\n li r1, 0xffffffff\n li r2, 0\n adc r3, r1, r2", 0, SR_Z | SR_CY},
    {"adc_carry_in_overflow", "setf 7\n li r1, 0x7fffffff\n adc r3, r1, r0", 0x80000000, SR_N | SR_V},
    {"adc_no_carry", "li r1, 1\n li r2, 1\n adc r3, r1, r2", 2, 0},
    // sub: CY is a true borrow.
    {"sub_borrow", "li r1, 0\n li r2, 1\n sub r3, r1, r2", 0xffffffff, SR_N | SR_CY},
    {"sub_overflow", "li r1, 0x80000000\n li r2, 1\n sub r3, r1, r2", 0x7fffffff, SR_V},
    {"sub_equal", "li r1, 5\n li r2, 5\n sub r3, r1, r2", 0, SR_Z},
    {"sub_minus_one", "li r1, 0x7fffffff\n li r2, -1\n sub r3, r1, r2", 0x80000000, SR_V | SR_N | SR_CY},
    {"sbc_borrow_in", "setf 7\n li r1, 0\n li r2, 0\n sbc r3, r1, r2", 0xffffffff, SR_N | SR_CY},
    {"sbc_to_zero", "setf 7\n li r1, 5\n li r2, 4\n sbc r3, r1, r2", 0, SR_Z},
    {"sbc_overflow", "setf 7\n li r1, 0x80000000\n sbc r3, r1, r0", 0x7fffffff, SR_V},
    {"sbc_wraps_with_borrow", "setf 7\n li r1, 0\n li r2, -1\n sbc r3, r1, r2", 0, SR_Z | SR_CY},
    {"cmp_equal", "li r3, 77\n li r1, 9\n li r2, 9\n cmp r1, r2", 77, SR_Z},
    {"cmp_below", "li r3, 77\n li r1, 1\n li r2, 2\n cmp r1, r2", 77, SR_N | SR_CY},
    {"cmp_signed_overflow", "li r3, 1\n li r1, 0x80000000\n li r2, 1\n cmp r1, r2", 1, SR_V},
    // neg: CY unless 0, V only for 0x80000000.
    {"neg_zero", "li r1, 0\n neg r3, r1", 0, SR_Z},
    {"neg_min", "li r1, 0x80000000\n neg r3, r1", 0x80000000, SR_V | SR_CY | SR_N},
    {"neg_one", "li r1, 1\n neg r3, r1", 0xffffffff, SR_N | SR_CY},
    // logic: N and Z only; CY, V and E are kept.
    {"xor_self_keeps_cy_v_e", "li r3, 0x1234\n setf 4\n setf 7\n ext 1\n xor r3, r3, r3", 0, SR_Z | SR_V | SR_CY | SR_E},
    {"or_negative", "li r1, 0x80000000\n li r2, 1\n or r3, r1, r2", 0x80000001, SR_N},
    {"and_zero", "setf 5\n li r1, 0xf0\n li r2, 0x0f\n and r3, r1, r2", 0, SR_Z},
    {"tst_zero", "li r3, 5\n li r1, 0xf0\n li r2, 0x0f\n tst r1, r2", 5, SR_Z},
    {"mov_keeps_flags", "setf 6\n li r1, 0x80000000\n mov r3, r1", 0x80000000, SR_Z},
    // immediates: the 4-bit field sign-extended.
    {"andi_all_ones", "li r1, 0x80000000\n andi r3, r1, -1", 0x80000000, SR_N},
    {"addi_minus_eight", "li r1, 8\n addi r3, r1, -8", 0, SR_Z | SR_CY},
    {"adci_seven", "setf 7\n li r1, 0\n adci r3, r1, 7", 8, 0},
    {"subi_borrow", "li r1, 0\n subi r3, r1, 1", 0xffffffff, SR_N | SR_CY},
    {"sbci", "setf 7\n li r1, 10\n sbci r3, r1, 2", 7, 0},
    {"ori_xori", "li r1, 0x10\n ori r3, r1, 3\n xori r3, r3, 1", 0x12, 0},
    {"cmpi_equal", "li r3, 3\n li r1, 5\n cmpi r1, 5", 3, SR_Z},
    {"tsti_negative", "li r3, 3\n li r1, -1\n tsti r1, -8", 3, SR_N},
    {"movi_sign_extends", "setf 5\n movi r3, -128", 0xffffff80, SR_N},
    // sign extension of a register: logic flags, E cleared.
    {"sextb", "li r3, 0xf0\n ext 1\n sextb r3", 0xfffffff0, SR_N},
    {"sextb_zero", "li r3, 0x100\n sextb r3", 0, SR_Z},
    {"sexth", "li r3, 0x8000\n sexth r3", 0xffff8000, SR_N},
    {"sexth_positive", "setf 6\n li r3, 0x12347fff\n sexth r3", 0x7fff, 0},
    // shifts: CY is the last bit out, V is cleared.
    {"shl_carry", "setf 4\n li r3, 0x80000001\n shl r3, 1", 2, SR_CY},
    {"shl_31", "li r3, 3\n shl r3, 31", 0x80000000, SR_N | SR_CY},
    {"sar_4", "li r3, 0x80000000\n sar r3, 4", 0xf8000000, SR_N},
    {"sar_to_zero", "li r3, 1\n sar r3, 1", 0, SR_Z | SR_CY},
    {"shr_31", "li r3, 0x80000000\n shr r3, 31", 1, 0},
    {"shr_carry", "li r3, 0x18\n shr r3, 4", 1, SR_CY},
    {"shift_register_count_mod_32", "li r2, 33\n li r3, 1\n shl r3, r2", 2, 0},
    {"shift_count_zero", "setf 4\n setf 5\n setf 6\n setf 7\n li r3, 0x80000000\n ext 1\n shl r3, 0", 0x80000000, 0},
    {"shift_register_count_zero", "setf 7\n setf 5\n li r2, 32\n li r3, 0xf0\n sar r3, r2", 0xf0, 0},
    {"shift_clears_e", "li r3, 1\n ext 1\n shl r3, 1", 2, 0},
    // multiply: only V changes.
    {"mul_overflow_keeps_z_clear", "li r1, 0x10000\n li r2, 0x10000\n mul r3, r1, r2", 0, SR_V},
    {"mul_keeps_n_z_cy", "setf 5\n setf 6\n setf 7\n setf 4\n li r1, -2\n li r2, 3\n mul r3, r1, r2", 0xfffffffa,
     SR_N | SR_Z | SR_CY},
    {"mul_signed_overflow", "li r1, 0x40000000\n li r2, 2\n mul r3, r1, r2", 0x80000000, SR_V},
    {"mul_minus_ones", "li r1, -1\n ext 3\n mul r3, r1, r1", 1, 0},
};

// CpuHarness already supplies the test fixture base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class AluTest : public CpuHarness, public ::testing::WithParamInterface<AluCase> {};

TEST_P(AluTest, ResultAndFlags) {
    const AluCase& c = GetParam();
    // The label goes on its own line after the snippet, so a row needs no end marker and its last
    // instruction still runs.
    Exec(std::string(c.code) + "\ndone:");
    EXPECT_EQ(cpu.R[3], c.r3) << c.code;
    // E is compared too, so a row fails if an instruction wrongly keeps or drops a pending
    // extension. In mul_minus_ones the multiply must have cleared it. SR bits outside the mask are
    // not checked.
    EXPECT_EQ(cpu.SR & (FLAGS | SR_E), c.flags) << c.code;
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AluTest, ::testing::ValuesIn(kAluCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
