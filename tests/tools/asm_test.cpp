// The assembler and the disassembler: encodings both ways, the opcode sweep (with the
// decoder), round trips, automatic EXT prefixes (checked by running them), directives and
// error messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cpu/address_space.h"
#include "cpu/disassembler.h"
#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"
#include "cpu/symbol_table.h"
#include "tests/temp_folder.h"
#include "tools/asm/assembler.h"

namespace {

using se3208::DisassembleOne;
using se3208::DisassembleRange;
using velkor_asm::AsmOptions;
using velkor_asm::AsmResult;
using velkor_asm::Assemble;

// Joins the bytes low byte first. A last odd byte is left out, so this suits images made of
// instructions.
std::vector<uint16_t> Halfwords(const std::vector<uint8_t>& image) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < image.size(); i += 2) out.push_back(uint16_t(image[i] | image[i + 1] << 8));
    return out;
}

// A failure to assemble counts against the test unless the caller passed errors and so means to
// look at them itself. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
std::vector<uint16_t> AssembleAt(const std::string& text, uint32_t origin, std::string* errors = nullptr) {
    std::vector<uint8_t> image;
    std::string err;
    const bool ok = Assemble(text, origin, image, err);
    if (errors) *errors = err;
    EXPECT_TRUE(ok || errors) << text << "\n" << err;
    return Halfwords(image);
}

// The text must match the disassembler letter for letter, since the same string is used in both
// directions.
struct EncodingCase {
    const char* text;  // canonical disassembler text
    uint16_t opcode;
};

// Assembled at 0x1000; every form of the instruction table has a case.
const EncodingCase kEncodings[] = {
    {"add r7, r0, r0", 0xC007},
    {"adc r0, r1, r2", 0xC448},
    {"sub r3, r4, r5", 0xCAA3},
    {"sbc r1, r2, r3", 0xC6D1},
    {"and r6, r7, r0", 0xC13E},
    {"or r1, r3, r5", 0xCB59},
    {"xor r5, r6, r7", 0xCFB5},
    {"cmp r1, r2", 0xC5C8},
    {"tst r3, r4", 0xC9D9},
    {"mov r2, r5", 0xC5EA},
    {"neg r4, r1", 0xC9CB},
    {"addi r1, r2, -1", 0xBE11},
    {"adci r2, r3, 7", 0xAE5A},
    {"subi r4, r5, -8", 0xB0AC},
    {"sbci r6, r7, 0", 0xA0FE},
    {"andi r0, r1, 3", 0xA708},
    {"ori r0, r7, 7", 0xAF78},
    {"xori r2, r3, -2", 0xBD9A},
    {"cmpi r3, -8", 0xB1D8},
    {"tsti r2, 1", 0xA3D1},
    {"setsp 5", 0xABC2},
    {"setsp r3, -2", 0xBDDA},
    {"leasp r6, 4", 0xA9F3},
    {"movi r3, -128", 0xEB80},
    {"movi r0, 127", 0xE87F},
    {"ext 0x0", 0x4000},
    {"ext 0x3fff", 0x7FFF},
    {"sextb r3", 0xE003},
    {"sexth sp", 0xE01A},
    {"jmp r14", 0xE08E},
    {"callr pc", 0xE098},
    {"setf 13", 0xE0AD},
    {"clrf 11", 0xE0BB},
    {"trap 15", 0xE0CF},
    {"sar r1, 31", 0xF3E1},
    {"shr r2, 0", 0xF00A},
    {"shl r4, 17", 0xF234},
    {"sar r5, r6", 0xF4C5},
    {"shr r0, r7", 0xF4E8},
    {"shl r7, r3", 0xF477},
    {"mul r1, r2, r3", 0xF8D1},
    {"ldb r1, [r2 + 0x1f]", 0x015F},
    {"ldh r1, [r2 + 0x3e]", 0x095F},
    {"ldw r3, [r4 + 0x7c]", 0x139F},
    {"ldbu r0, [r1]", 0x1820},
    {"stb r6, [0x5]", 0x2605},
    {"sth r6, [r7 + 0x2]", 0x2EE1},
    {"stw r2, [0x7c]", 0x321F},
    {"ldhu r1, [r3 + 0x4]", 0x3962},
    {"ldw r2, [sp + 0x3fc]", 0x82FF},
    {"stw r7, [sp]", 0x8F00},
    {"ldb r1, [sp + 0xf]", 0xE41F},
    {"ldh r2, [sp + 0x1e]", 0xE4AF},
    {"ldbu r3, [sp + 0x1]", 0xE5B1},
    {"stb r4, [sp + 0x2]", 0xE642},
    {"sth r5, [sp + 0x4]", 0xE6D2},
    {"ldhu r6, [sp + 0x6]", 0xE7E3},
    {"push {r0, r1, sr, pc}", 0x9603},
    {"pop {r0, r1, r2, r3, r4, r5, r6, r7, er, sr, pc}", 0x9FFF},
    {"pop {pc}", 0x9C00},
    {"push {}", 0x9000},
    {"pop {}", 0x9800},
    {"addsp -512", 0xE280},
    {"addsp 508", 0xE27F},
    {"bvc 0x1000", 0xD0FF},
    {"bvs 0x1002", 0xD100},
    {"bpl 0x1004", 0xD201},
    {"bmi 0xf80", 0xD3BF},
    {"bne 0x1100", 0xD47F},
    {"beq 0x1000", 0xD5FF},
    {"bcc 0x1010", 0xD607},
    {"bcs 0x1020", 0xD70F},
    {"bgt 0x1030", 0xD817},
    {"blt 0x1040", 0xD91F},
    {"bge 0xff0", 0xDAF7},
    {"ble 0xfe0", 0xDBEF},
    {"bhi 0x1080", 0xDC3F},
    {"bls 0xf02", 0xDD80},
    {"bra 0x1100", 0xDE7F},
    {"call 0x1002", 0xDF00},
    {"nop", 0xFFFF},
    // No instruction, or ignored bits set: kept as data.
    {".half 0xc1c4", 0xC1C4},
    {".half 0xa1c7", 0xA1C7},
    {".half 0xe0d0", 0xE0D0},
    {".half 0xe500", 0xE500},
    {".half 0xf018", 0xF018},
    {".half 0xfa00", 0xFA00},
    {".half 0xe300", 0xE300},
    {".half 0xf700", 0xF700},
};

// Branch texts depend on the address 0x1000: the low byte is a signed count of halfwords from the
// next instruction. So 0xD0FF is 0x1002 - 2 = 0x1000, and 0xD47F is 0x1002 + 0xFE = 0x1100.
TEST(AsmEncoding, TableBothWays) {
    // Collects the table entries that the cases reach, so that a form added to the table without a
    // case here fails the loop below. Opcodes without a form add a null, which matches no entry.
    std::set<const se3208::InstructionForm*> covered;
    for (const EncodingCase& c : kEncodings) {
        EXPECT_EQ(AssembleAt(c.text, 0x1000), std::vector<uint16_t>{c.opcode}) << c.text;
        EXPECT_EQ(DisassembleOne(c.opcode, 0x1000), c.text) << std::hex << c.opcode;
        covered.insert(se3208::FindForm(c.opcode));
    }
    for (const se3208::InstructionForm& form : se3208::kInstructionForms)
        EXPECT_TRUE(covered.count(&form)) << "no case for " << form.mnemonic << " " << std::hex << form.match;
}

// These spellings are accepted but are not what the disassembler prints, so they are checked in
// one direction.
TEST(AsmEncoding, AlternativeSpellings) {
    struct Alt {
        const char* text;
        std::vector<uint16_t> code;
    };
    // An ext prefix holds the bits above the low four of the operand. For the offset -4 it is
    // 0x3FFF, all ones, and the load keeps 0xC, stored as 3 because words count in fours. For
    // 0x100 the prefix is 0x10 and movi keeps 0.
    const Alt alts[] = {
        {"ADD R7, R0, R0", {0xC007}},
        {"add r1, r2, -1", {0xBE11}},  // immediate operand picks ADDI
        {"cmp r3, -8", {0xB1D8}},
        {"ret\n reti", {0x9C00, 0x9E00}},
        {"push {r0-r3, er}", {0x910F}},
        {"ldw r3, [r4, 0x7c]\n ldw r3, [r4 + 0x80 - 4]", {0x139F, 0x139F}},
        {"li r1, 'A'", {0xE941}},
        {"movi r1, #5", {0xE905}},
        {"setsp r2", {0xA1D2}},
        {"ldw r1, [r2 - 4]", {0x7FFF, 0x1143}},
        // Forward references get the fewest prefixes too.
        {"call next\n next: nop", {0xDF00, 0xFFFF}},
        {"li r1, value\n value = 0x100", {0x4010, 0xE900}},  // offset -4: one prefix, low bits 0xC = 3 * 4
    };
    for (const Alt& a : alts) EXPECT_EQ(AssembleAt(a.text, 0x1000), a.code) << a.text;
    // A forward branch past the 8-bit reach: exactly one prefix (displacement 300).
    const std::vector<uint16_t> far = AssembleAt("bne later\n .fill 300\n later:", 0x1000);
    ASSERT_GE(far.size(), 2u);
    EXPECT_EQ(far[0], 0x4000);
    EXPECT_EQ(far[1], 0xD496);
}

// For every opcode the form the decoder takes from the table names the instruction that the
// disassembler prints and that assembles back to the opcode; the handler is a no-operation
// exactly where the form has no instruction, and no handler serves two forms.
TEST(AsmEncoding, EveryOpcodeAgreesAcrossDecoderDisassemblerAndAssembler) {
    using se3208::Family;
    // 0xFFFF is nop itself, so its handler serves as the mark of an opcode that does nothing.
    const InstructionHandler nop = Decode(0xFFFF);
    // Remembers the first form seen for each handler, against which later opcodes with the same
    // handler are compared.
    std::map<InstructionHandler, const se3208::InstructionForm*> formOf;
    for (uint32_t op = 0; op < 65536; ++op) {
        const se3208::InstructionForm* form = se3208::FindForm(uint16_t(op));
        // Gives the opcodes consecutive addresses far above zero, so that the target of a backward
        // branch does not fall below address 0.
        const uint32_t address = 0x00400000 + op * 2;
        const std::string text = DisassembleOne(uint16_t(op), address);
        // An opcode with bits set that its form does not use has to print as data: the
        // instruction's text could not carry those bits, and assembling it would give another
        // opcode.
        if (form && !(op & ~form->Bits())) {
            const std::string name = text.substr(0, text.find(' '));
            ASSERT_EQ(name, form->mnemonic) << std::hex << op;
        } else {
            ASSERT_EQ(text.substr(0, 6), ".half ") << std::hex << op;
        }

        std::vector<uint8_t> image;
        std::string errors;
        // The address must be the one given to the disassembler, because branch texts name
        // absolute targets.
        ASSERT_TRUE(Assemble(".org " + std::to_string(address) + "\n" + text, address, image, errors))
            << std::hex << op << " '" << text << "': " << errors;
        ASSERT_EQ(Halfwords(image), std::vector<uint16_t>{uint16_t(op)})
            << std::hex << op << " '" << text << "'";

        const InstructionHandler handler = Decode(uint16_t(op));
        // A push or pop with an empty list has a form and a text of its own, such as "push {}",
        // yet moves nothing and therefore shares the handler of nop.
        const bool emptyList = form && (form->family == Family::Push || form->family == Family::Pop) &&
                               form->operands[0].field.Get(uint16_t(op)) == 0;
        const bool noInstruction = !form || form->family == Family::None || emptyList;
        ASSERT_EQ(handler == nop, noInstruction) << std::hex << op << " '" << text << "'";
        if (noInstruction) continue;
        // emplace leaves an existing entry alone, so it->second is the form that claimed this
        // handler first, and a different form here means that two share it.
        const auto it = formOf.emplace(handler, form).first;
        ASSERT_EQ(it->second, form) << std::hex << op << ": the handler of " << it->second->mnemonic
                                    << " for " << form->mnemonic;
    }
}

// Shared by the round trip test and the command-line test. The .org puts far at 0x6000, out of
// reach of an 8-bit branch, so beq far and bra start need prefixes, and the gap before it becomes
// padding. The explicit ext 5 before movi makes the value 5 * 16 + 7 = 87. The string is raw, so
// \n reaches the assembler as an escape.
const char* kProgram = R"(
        .org 0x2000
BASE    = 0x01800000
start:  li r1, BASE + 0x1234
        li r2, -5
        li r3, 200
        addi r4, r1, 0x7fffffff
        ldw r5, [r1 + 0x40]
        ldw r5, [0x1000]
        stb r2, [sp + 3]
        ldhu r6, [sp + 0x2000]
        addsp -0x400
        push {r0-r3, sr, pc}
        pop {r0-r3}
loop:   subi r3, r3, 1
        bne loop
        beq far
        call sub
        ext 5
        movi r1, 7
        .align 4
msg:    .asciz "hi\n"
        .word msg, start + 4, 'A'
        .fill 3, 0xAA
        .half (1 << 4) | 3
        .org 0x2000 + 0x4000
far:    bra start
sub:    ret
)";

TEST(AsmRoundTrip, DisassembledProgramAssemblesToTheSameBytes) {
    AsmOptions options;
    options.origin = 0x2000;
    AsmResult first;
    ASSERT_TRUE(Assemble(kProgram, options, first)) << first.errors;
    // Compares images and not texts, since names and li are gone after disassembly. The comments
    // that the disassembler can add must not change what is assembled.
    for (bool comments : {true, false}) {
        const std::string text = DisassembleRange(first.image.data(), first.image.size(), 0x2000, comments);
        AsmResult second;
        ASSERT_TRUE(Assemble(text, options, second)) << second.errors << text;
        EXPECT_EQ(first.image, second.image) << text;
    }
    EXPECT_EQ(first.symbols.at("far"), 0x6000u);
    EXPECT_EQ(first.symbols.at("BASE"), 0x01800000u);
}

// Three bytes hold one halfword and a rest, which is printed as .byte so that the length survives
// the round trip.
TEST(AsmRoundTrip, OddLengthRange) {
    const uint8_t data[] = {0x07, 0xC0, 0x42};
    const std::string text = DisassembleRange(data, 3, 0x100, false);
    EXPECT_EQ(text, ".org 0x00000100\n    add r7, r0, r0\n    .byte 0x42\n");
    std::vector<uint8_t> image;
    std::string errors;
    ASSERT_TRUE(Assemble(text, 0x100, image, errors)) << errors;
    EXPECT_EQ(image, std::vector<uint8_t>(data, data + 3));
}

// A tiny machine for running assembled snippets.
class AsmExecution : public ::testing::Test {
protected:
    static constexpr uint32_t RAM = 0x20000;
    // DIRECT_SLACK bytes follow the mapped range, so that a wide access at its last address stays
    // within the vector.
    std::vector<uint8_t> ram = std::vector<uint8_t>(RAM + DIRECT_SLACK);
    std::unique_ptr<AddressSpace> space = std::make_unique<AddressSpace>();
    // Declared after space, because members are built in order and the processor needs the address
    // space to exist.
    Se3208Cpu cpu{*space};

    // Runs `code` placed at 0x400 until the label `done`; returns the instruction count.
    uint32_t Run(const std::string& code) {
        space->MapRead(0, RAM - 1, ram.data(), nullptr, nullptr, nullptr);
        space->MapWrite(0, RAM - 1, ram.data(), nullptr, nullptr, nullptr);
        AsmOptions options;
        AsmResult result;
        // The word at address 0 is where the processor starts after Reset, so it points at the
        // code. The label done follows the snippet, which may also branch there to finish early.
        const std::string source = ".org 0\n.word 0x400\n.org 0x400\n" + code + "\ndone:\n";
        EXPECT_TRUE(Assemble(source, options, result)) << result.errors;
        // Cleared after assembling and before copying, so that data stored by an earlier snippet
        // is not seen by this one. The vector is not resized, so the mapped pointers stay valid.
        std::fill(ram.begin(), ram.end(), 0);
        std::memcpy(ram.data(), result.image.data(), std::min<size_t>(result.image.size(), RAM));
        cpu.Reset();
        uint32_t steps = 0;
        // Runs one step at a time so that prefixes are counted too. The limit turns a snippet that
        // does not reach done into a failure instead of an endless loop.
        while (cpu.PC != result.symbols["done"] && steps < 1000) {
            cpu.Run(1);
            ++steps;
        }
        EXPECT_LT(steps, 1000u) << code;
        return steps;
    }
};

TEST_F(AsmExecution, LiUsesTheFewestPrefixes) {
    struct LiCase {
        int64_t value;
        uint32_t instructions;
    };
    // Without a prefix movi holds -128 to 127. One prefix adds 14 bits above the low four, 18 in
    // all, for -0x20000 to 0x1FFFF; two cover 32 bits. 0xFFFFFFFF is the same register value as -1
    // and so needs one instruction, and 0xFFFE0000, being -0x20000, needs two.
    const LiCase cases[] = {
        {0, 1},        {127, 1},        {-128, 1},       {0xFFFFFFFF, 1}, {128, 2},
        {-129, 2},     {0x1FFFF, 2},    {-0x20000, 2},   {0xFFFE0000, 2}, {0x20000, 3},
        {-0x20001, 3}, {0x12345678, 3}, {0x80000000, 3}, {0x7FFFFFFF, 3}, {0x048F4567, 3},
    };
    for (const LiCase& c : cases) {
        const uint32_t steps = Run("li r1, " + std::to_string(c.value));
        EXPECT_EQ(cpu.R[1], uint32_t(c.value)) << c.value;
        EXPECT_EQ(steps, c.instructions) << c.value;
    }
}

TEST_F(AsmExecution, ImmediatesAndOffsetsOfAnySizeGetPrefixes) {
    struct Case {
        const char* code;
        uint32_t r3;
    };
    // Each snippet leaves in r3 a value that a lost or wrong prefix would change. In the cmpi case
    // r3 becomes 2 only when the full 0x100000 is compared. In the last, setsp and call take one
    // prefix each, four bytes apiece from 0x400, so the return address on the stack is 0x408.
    const Case cases[] = {
        {"addi r3, r0, 0x12345678", 0x12345678},
        {"li r1, 1\n subi r3, r1, 0x10", 0xFFFFFFF1},
        {"li r1, 0xff00\n andi r3, r1, 0xf0f0", 0xF000},
        {"li r1, 0x100000\n cmpi r1, 0x100000\n movi r3, 1\n bne done\n movi r3, 2", 2},
        {"setsp 0x123456\n leasp r3, 0", 0x123456},
        {"setsp 0x1000\n leasp r3, -0x10001", 0xFFFF0FFF},
        {"setsp 0x10000\n addsp -0x8000\n addsp 0x7FFC\n leasp r3, 0", 0xFFFC},
        {"setsp 0\n addsp 0x12345678\n leasp r3, 0", 0x12345678},
        {"li r1, 0x100\n li r2, 0x5a\n stb r2, [r1 + 0x10000]\n ldbu r3, [0x10100]", 0x5A},
        {"li r1, 0x10000\n li r2, 0x77665544\n stw r2, [r1 - 0x8000]\n ldw r3, [0x8000]", 0x77665544},
        {"setsp 0x100\n li r2, 0x1234\n sth r2, [sp + 0x11000]\n ldh r3, [0x11100]", 0x1234},
        {"li r2, -2\n stw r2, [0x1fff0]\n setsp 0x1fff0\n ldh r3, [sp + 2]", 0xFFFFFFFF},
        {"bra far\n .org 0x10000\n far: movi r3, 9", 9},
        {"setsp 0x1000\n call far\n bra done\n .org 0x18000\n far: ldw r3, [sp]\n ret", 0x408},
    };
    for (const Case& c : cases) {
        Run(c.code);
        EXPECT_EQ(cpu.R[3], c.r3) << c.code;
    }
}

TEST(AsmDirectives, ExpressionsDataAndImageLayout) {
    const InTempFolder folder;  // of this run alone: overlapping runs of the tests never share a file
    const std::string include = (folder.Path() / "velkor_asm_include.s").string();
    {
        std::ofstream out(include);
        out << "INCLUDED = 0x55\n .byte INCLUDED\n";
    }
    // .set may give a name a new value and use its old one, so S ends as 2. Data is not aligned by
    // itself: 11 bytes and two halfwords put start at the odd address 0x100F, and .align then adds
    // one byte of 0xEE to bring label from 0x101B to 0x101C. The expression label - start is used
    // before either is defined and gives 13.
    const std::string source =
        ".equ K, (3 + 4) * 2 - 1\n"
        ".set S, 1\n"
        ".set S, S + 1\n"
        "  .byte K, -1, 'a', '\\n', ~0 & 0xff, 7 / 2, 7 % 4, 1 << 3 >> 1, 6 ^ 3, 12 | 1, !0\n"
        "  .half label - start, -2\n"
        "start:\n"
        "  .word S, 0x11223344\n"
        "  .ascii \"ab\"\n"
        "  .asciz \"c\"\n"
        "  .align 4, 0xEE\n"
        "label:\n"
        "  .fill 2, 0x0102, 2\n"
        "  .space 1, 9\n"
        "  .include \"" +
        include +
        "\"\n"
        "  .org 0x1040\n"
        "  .byte 1\n";
    AsmOptions options;
    options.origin = 0x1000;
    // The image is 0x48 bytes long whatever the source fills; the gap before .org 0x1040 and the
    // bytes after its one byte take the pad value.
    options.size = 0x48;
    options.pad = 0xCC;
    AsmResult result;
    ASSERT_TRUE(Assemble(source, options, result)) << result.errors;
    std::vector<uint8_t> expect = {
        13,   0xFF, 'a',  '\n', 0xFF, 3,    3,    4,    5, 13, 1,  // .byte at 0x1000
        13,   0,    0xFE, 0xFF,                                    // .half: label - start
        2,    0,    0,    0,    0x44, 0x33, 0x22, 0x11,            // start = 0x100F
        'a',  'b',  'c',  0,    0xEE,                              // strings, align to 0x101C
        0x02, 0x01, 0x02, 0x01, 9,    0x55,                        // label = 0x101C
    };
    // Extends the bytes listed above with the pad value to the full size, before the byte at
    // 0x1040 is put in.
    expect.resize(0x48, 0xCC);
    expect[0x40] = 1;
    EXPECT_EQ(result.image, expect);
    EXPECT_EQ(result.symbols.at("start"), 0x100Fu);
    EXPECT_EQ(result.symbols.at("label"), 0x101Cu);
    EXPECT_EQ(result.symbols.at("K"), 13u);
    EXPECT_EQ(result.symbols.at("S"), 2u);
    EXPECT_EQ(result.symbols.at("INCLUDED"), 0x55u);
}

// After EXT prefixes the instruction shows the value it uses, and that text assembles back to
// the same bytes; labels name targets and absolute addresses.
TEST(AsmDisassembly, OperandsAfterPrefixesAndLabels) {
    AsmOptions options;
    options.origin = 0x1000;
    AsmResult result;
    ASSERT_TRUE(Assemble(R"(
start:  ext 0x0
        addi r1, r1, 10
        ldw r3, [0x02000014]
        bne start
        ext 0x5
        .half 0xe957        ; movi r1, 87 with field bits the processor leaves unread
        bra far
        .org 0x1400
far:    nop
)",
                         options, result))
        << result.errors;
    // The names go through their text form and back, as they would by way of a symbol file.
    SymbolTable symbols;
    std::string error;
    ASSERT_TRUE(symbols.Parse(SymbolsText(result.symbols, result.labels), error)) << error;
    // Covers 0x1000 to 0x101F, which takes in the branch to far but not far itself at 0x1400.
    const std::string text = DisassembleRange(result.image.data(), 0x20, 0x1000, false, &symbols);
    EXPECT_NE(text.find("start:\n    ext 0x0\n    addi r1, r1, 10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    ldw r3, [0x2000014]\n"), std::string::npos) << text;
    // The label stands for the target here, while far is written as start+0x400: the text has to
    // assemble alone, and it defines no label for an address it does not contain.
    EXPECT_NE(text.find("    bne start\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    .half 0xe957\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    bra start+0x400\n"), std::string::npos)
        << "far lies outside the range: " << text;
    AsmResult again;
    // Limits the second image to the range that was disassembled, so that the two have the same
    // length.
    options.size = 0x20;
    ASSERT_TRUE(Assemble(text, options, again)) << again.errors << text;
    EXPECT_EQ(again.image, std::vector<uint8_t>(result.image.begin(), result.image.begin() + 0x20));

    // One at a time, as the debugger and the trace show them.
    const uint16_t addi = uint16_t(result.image[2] | result.image[3] << 8);
    // The same opcode with and without a prefix of value 0 before it. Its four-bit field holds 10,
    // which is -6 when read as signed and 10 once a prefix supplies the upper bits.
    EXPECT_EQ(DisassembleOne(addi, 0x1002, {true, 0}), "addi r1, r1, 10");
    EXPECT_EQ(DisassembleOne(addi, 0x1002), "addi r1, r1, -6");
    // The low byte 0xFE is -2 halfwords, so the target is 0x1404 - 4 = 0x1400. A single
    // instruction may use the name directly, as its text need not define it.
    EXPECT_EQ(DisassembleOne(0xDEFE, 0x1402, {}, &symbols), "bra far");
}

TEST(AsmErrors, MessagesNameTheLine) {
    struct ErrorCase {
        const char* source;
        const char* message;
    };
    // Messages are matched in part, and some with their line number, which counts from 1 and
    // includes empty lines. r0 is refused as a base because that field value means no base at all,
    // as in "stw r2, [0x7c]". After an explicit ext the assembler adds no prefix of its own, so
    // the distant beq has to fail.
    const ErrorCase cases[] = {
        {"foo r1", "<source>:1: error: unknown instruction 'foo'"},
        {"\n\nldw r1, [r0 + 4]", "<source>:3: error: ldw: r0 cannot be a base"},
        {"bra nowhere", ":1: error: undefined symbol 'nowhere'"},
        {"a: nop\na: nop", ":2: error: 'a' is already defined"},
        {".equ X, 1\n.equ X, 2", ":2: error: 'X' is already defined"},
        {".byte 300", "does not fit in 1 byte"},
        {"ldw r1, [r2 + 2]", "offset 0x2 is not a multiple of the access size"},
        {"ext 0x4000", "does not fit in 14 bits"},
        {"addsp 2", "not a multiple of the access size (4)"},
        {"bra 0x1001", "branch target must be at an even address"},
        {".include \"no_such_file.s\"", "cannot open include file"},
        {"add r1, r2", "add takes 3 operands"},
        {"nop\n.org 0x1000\nnop", ":3: error: address 0x1000 is assembled twice"},
        {"ext 1\nbeq 0x2000", ":2: error: beq: operand does not fit its field after an explicit ext"},
        {"movi sp, 1", "operand 1 must be r0-r7"},
        {".ascii \"abc", "unterminated string"},
        {".word 1 / 0", "division by zero"},
        {"setsp r0, 1", "leave r0 out"},
        {"shl r1, 32", "out of range 0-31"},
        {".org 0xfff\nnop", "below the origin"},
        {"li r1, 0x100000000", "does not fit in 32 bits"},
        {"push {r0, sp}", "only r0-r7, er, sr and pc"},
        {"push {r1, r8}", "'r8' cannot be pushed or popped: name pc, sr or er"},
        {"pop {r9}", "'r9' cannot be pushed or popped"},
        {"push {r0-r11}", "'r11' cannot be pushed or popped"},
        {"r1: nop", "'r1' cannot be a label"},
        {"add r1, r2, r3 r4", "',' expected"},
        {"movi r1, 1 +", "expression expected"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<uint8_t> image;
        std::string errors;
        EXPECT_FALSE(Assemble(c.source, 0x1000, image, errors)) << c.source;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.source << "\n got: " << errors;
        // A failed run gives back no bytes, so a caller cannot take a partly assembled image for a
        // result.
        EXPECT_TRUE(image.empty());
    }
}

// The nesting depth must be limited for parentheses and for a row of signs alike, as 100000 levels
// of recursion could use up the stack. Here the failure is an ordinary error message.
TEST(AsmErrors, DeepNestingIsAnErrorNotACrash) {
    std::vector<uint8_t> image;
    std::string errors;
    EXPECT_FALSE(Assemble(".word " + std::string(100000, '(') + "1", 0, image, errors));
    EXPECT_NE(errors.find("nested too deeply"), std::string::npos) << errors.substr(0, 200);
    EXPECT_FALSE(Assemble(".word " + std::string(100000, '-') + "1", 0, image, errors));
}

TEST(AsmErrors, AllErrorsAreReported) {
    std::vector<uint8_t> image;
    std::string errors;
    EXPECT_FALSE(Assemble("foo\nnop\nbar\n.byte 999", 0, image, errors));
    EXPECT_NE(errors.find(":1:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(":3:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(":4:"), std::string::npos) << errors;
}

// A line that does not parse (a bad expression, a missing include) no longer hides the
// errors of the other lines, before it or after it; all come in the order of their lines, and
// the labels of a bad line stay defined, so that what uses them reports nothing more.
TEST(AsmErrors, ParseErrorsHideNoOtherErrors) {
    std::vector<uint8_t> image;
    std::string errors;
    EXPECT_FALSE(
        Assemble("bra nowhere\n"
                 "here: .word 1 +\n"
                 "ldw r1, [r2 + 3]\n"
                 ".include \"no_such_file.s\"\n"
                 "bra here\n"
                 ".byte 300\n",
                 0x1000, image, errors));
    EXPECT_EQ(errors,
              "<source>:1: error: undefined symbol 'nowhere'\n"
              "<source>:2: error: expression expected\n"
              "<source>:3: error: ldw: offset 0x3 is not a multiple of the access size\n"
              "<source>:4: error: cannot open include file \"no_such_file.s\"\n"
              "<source>:6: error: value 300 does not fit in 1 byte\n");
}

// A row shows up to eight bytes, so the twelve of .word continue at 0x1010 without source text,
// and lines that produce nothing show the current address. In li the two prefixes are 0x448D and
// 0x4567, low byte first, followed by movi with the low digit 8.
TEST(AsmListing, AddressBytesAndSourceOfEveryLine) {
    AsmOptions options;
    options.origin = 0x1000;
    AsmResult result;
    ASSERT_TRUE(
        Assemble("; a comment\n"
                 "start: li r1, 0x12345678\n"
                 "  bne start\n"
                 "K = 3\n"
                 ".word 1, 2, 3\n",
                 options, result))
        << result.errors;
    EXPECT_EQ(velkor_asm::ListingText(result),
              "00001000                           ; a comment\n"
              "00001000  8d 44 67 45 08 e9        start: li r1, 0x12345678\n"
              "00001006  fc d4                      bne start\n"
              "00001008                           K = 3\n"
              "00001008  01 00 00 00 02 00 00 00  .word 1, 2, 3\n"
              "00001010  03 00 00 00\n");
    // K is a constant and not a place in the program, so it is missing from the labels.
    EXPECT_EQ(result.labels, std::set<std::string>{"start"});
}

// Origin 0x100 with size 4 leaves 0x100 to 0x103, which the word fills; the byte after it falls at
// 0x104.
TEST(AsmErrors, ImageSizeIsEnforced) {
    AsmOptions options;
    options.origin = 0x100;
    options.size = 4;
    AsmResult result;
    EXPECT_FALSE(Assemble(".word 1\n.byte 2", options, result));
    EXPECT_NE(result.errors.find(":2: error: address 0x104 is outside the image"), std::string::npos)
        << result.errors;
}

// The command-line tools, when they have been built beside the tests.
TEST(AsmTools, CommandLineRoundTrip) {
    // The tests can be built without the tools, in which case this one is skipped and not failed.
    const std::string bin = std::string(VELKOR_BINARY_DIR) + "/tools/";
    if (!std::filesystem::exists(bin + "velkor-as") || !std::filesystem::exists(bin + "velkor-dis"))
        GTEST_SKIP() << "velkor-as / velkor-dis not built";
    const InTempFolder folder;  // of this run alone: overlapping runs of the tests never share a file
    const std::string dir = folder.Path().string() + "/";
    const std::string src = dir + "velkor_cli.s", img = dir + "velkor_cli.bin",
                      dis = dir + "velkor_cli_dis.s", img2 = dir + "velkor_cli2.bin";
    {
        std::ofstream out(src);
        out << kProgram;
    }
    ASSERT_EQ(std::system((bin + "velkor-as --help > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system((bin + "velkor-dis --help > /dev/null").c_str()), 0);
    // The program ends soon after 0x6000, well inside the 0x8000 bytes from 0x2000, so the file
    // has to end in pad bytes of 0xff.
    ASSERT_EQ(std::system(
                  (bin + "velkor-as --origin 0x2000 --size 0x8000 --pad 0xff " + src + " -o " + img).c_str()),
              0);
    ASSERT_EQ(std::filesystem::file_size(img), 0x8000u);
    ASSERT_EQ(std::system((bin + "velkor-dis --origin 0x2000 " + img + " > " + dis).c_str()), 0);
    // No size or pad is given this time: the disassembly already contains the padding, so its text
    // alone must give the same file.
    ASSERT_EQ(std::system((bin + "velkor-as --origin 0x2000 " + dis + " -o " + img2).c_str()), 0);
    std::ifstream a(img, std::ios::binary), b(img2, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), {}),
        bytesB((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(bytesA, bytesB);
    EXPECT_EQ(uint8_t(bytesA.back()), 0xFF);
    // An unknown option must show in the exit status. The message it prints is thrown away to keep
    // the test output short.
    EXPECT_NE(std::system((bin + "velkor-as " + src + " -o " + img + " --bogus 2> /dev/null").c_str()), 0);
    // The listing and the symbols beside the image, and the version of both tools.
    const std::string lst = dir + "velkor_cli.lst", sym = dir + "velkor_cli.sym",
                      ver = dir + "velkor_cli.ver";
    // Writes the image again without size and padding, so the comparison at the end is with this
    // shorter file and not with the first one.
    ASSERT_EQ(std::system((bin + "velkor-as --origin 0x2000 --listing " + lst + " --symbols " + sym + " " +
                           src + " -o " + img)
                              .c_str()),
              0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_NE(read(lst).find("00002000  "), std::string::npos) << read(lst);
    // A line of the symbol file holds name, value and kind; the kind separates places in the
    // program from constants such as BASE.
    EXPECT_NE(read(sym).find("start 0x2000 label\n"), std::string::npos) << read(sym);
    EXPECT_NE(read(sym).find("BASE 0x1800000 constant\n"), std::string::npos) << read(sym);
    ASSERT_EQ(
        std::system(
            (bin + "velkor-as --version > " + ver + " && " + bin + "velkor-dis --version >> " + ver).c_str()),
        0);
    // The version macro is a string literal and joins with its neighbours at compile time. The
    // second tool appends to the file, so the order of the lines is fixed.
    EXPECT_EQ(read(ver), "velkor-as " VELKOR_VERSION "\nvelkor-dis " VELKOR_VERSION "\n");
    // The labels name what the disassembly reaches, and it still assembles to the same bytes.
    ASSERT_EQ(
        std::system((bin + "velkor-dis --origin 0x2000 --symbols " + sym + " " + img + " > " + dis).c_str()),
        0);
    EXPECT_NE(read(dis).find("start:\n"), std::string::npos) << read(dis).substr(0, 400);
    ASSERT_EQ(std::system((bin + "velkor-as --origin 0x2000 " + dis + " -o " + img2).c_str()), 0);
    EXPECT_EQ(read(img), read(img2));
}

}  // namespace
