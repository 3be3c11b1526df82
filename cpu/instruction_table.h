#pragma once
#include <cstdint>

// The SE3208 instruction set as one list of instruction forms: the bits that identify each
// form, its operands and where their fields lie, how an immediate is formed (and widened by
// EXT), and which handler family runs it. The decoder builds the dispatch table from it;
// the assembler and the disassembler take their encodings from it. Plain data, no
// dependencies, so the tools can include it without the processor.
namespace se3208 {

// A bit field of the opcode; width 0 is no field.
struct Field {
    uint8_t shift = 0, width = 0;

    constexpr uint32_t Limit() const { return 1u << width; }
    constexpr uint16_t Mask() const { return uint16_t((Limit() - 1) << shift); }
    constexpr uint32_t Get(uint16_t opcode) const { return (opcode >> shift) & (Limit() - 1); }
    constexpr uint16_t Put(uint32_t value) const { return uint16_t((value & (Limit() - 1)) << shift); }
};

// How an instruction forms an immediate, offset or displacement from its field. With E clear:
// field * scale, sign-extended from bit signBits - 1 (signBits 0: zero-extended). With E set:
// (ER << erShift) | (field * scale & the low erShift bits).
struct ImmediateForm {
    uint8_t scale = 1, signBits = 0, erShift = 0;
};

constexpr uint32_t ImmediateValue(ImmediateForm form, uint32_t field, bool e, uint32_t er) {
    const uint32_t scaled = field * form.scale;
    if (e) return (er << form.erShift) | (scaled & ((1u << form.erShift) - 1));
    if (form.signBits == 0) return scaled;
    const uint32_t sign = 1u << (form.signBits - 1);
    return ((scaled & ((sign << 1) - 1)) ^ sign) - sign;
}

// ER after an EXT with the field: the field sign-extended when no extension is pending,
// else shifted in below the pending bits.
constexpr unsigned EXT_FIELD_BITS = 14;
constexpr uint32_t ErAfterExt(uint32_t er, bool e, uint32_t field) {
    constexpr uint32_t mask = (1u << EXT_FIELD_BITS) - 1, sign = 1u << (EXT_FIELD_BITS - 1);
    return e ? (er << EXT_FIELD_BITS) | (field & mask) : ((field & mask) ^ sign) - sign;
}

inline constexpr ImmediateForm IMM4{1, 4, 4};            // immediate arithmetic, compare, SETSP, LEASP
inline constexpr ImmediateForm MOVI_IMMEDIATE{1, 8, 4};  // MOVI
inline constexpr ImmediateForm STACK_ADJUST{4, 10, 8};   // ADDSP
// Branches and CALL; with E set the same bits as ((ER & 0x7FFFFF) << 8 | field) * 2.
inline constexpr ImmediateForm DISPLACEMENT{2, 9, 9};
constexpr ImmediateForm ScaledOffset(uint8_t size) { return {size, 0, 4}; }  // loads and stores

enum class OperandKind : uint8_t {
    None,
    Register,      // r0-r7
    Word,          // any word of the register file by its 4-bit number (kWordNames)
    OptionalBase,  // r1-r7; field 0 means the value 0 and is written by leaving the operand out
    Signed,        // a value by the form's ImmediateForm
    Number,        // an unsigned value that fills the field; EXT does not widen it
    Prefix,        // the EXT field
    Target,        // branch target: the instruction's address + 2 + the displacement
    Memory,        // [base + offset]: base in `base`, whose field 0 is absolute addressing, [offset]
    StackMemory,   // [sp + offset]
    List,          // push and pop register list (kListWords)
};

struct Operand {
    OperandKind kind = OperandKind::None;
    Field field = {};  // the register, value or offset
    Field base = {};   // Memory: the base register
};

// Which group of handlers runs a form; `operation` then says which instruction of the group.
enum class Family : uint8_t {
    None,  // no instruction: a name for an opcode that is a no-operation
    LoadStore,
    StackWord,
    StackByteHalf,
    Push,
    Pop,
    AddSp,
    AluImmediate,
    CompareImmediate,
    AluRegister,
    CompareRegister,
    Movi,
    Ext,
    Sext,
    ShiftImmediate,
    ShiftRegister,
    Mul,
    Branch,  // operation: the condition, 0-14
    Call,
    Jmp,
    Callr,
    Setf,
    Clrf,
    Trap,
};

enum class AluOperation : uint8_t { Add, Adc, Sub, Sbc, And, Or, Xor };
enum class CompareOperation : uint8_t { Cmp, Tst, Mov, Neg };
enum class ImmediateCompareOperation : uint8_t { Cmpi, Tsti, Setsp, Leasp };
enum class MemoryOperation : uint8_t { Ldb, Ldh, Ldw, Ldbu, Stb, Sth, Stw, Ldhu };
enum class ShiftOperation : uint8_t { Sar, Shr, Shl };
enum class SextOperation : uint8_t { Byte, Halfword };

struct InstructionForm {
    const char* mnemonic;
    uint16_t mask, match;  // an opcode is of this form when (opcode & mask) == match
    Family family;
    uint8_t operation;            // one of the enums above, as the family takes it
    ImmediateForm immediate;      // of the Signed, Target, Memory or StackMemory operand
    Operand operands[3];          // in the order the text writes them
    const char* alias = nullptr;  // another mnemonic the assembler takes for this form

    // Every bit that the mask or a field gives a meaning; the processor ignores the others,
    // and only opcodes with those clear have a text form.
    constexpr uint16_t Bits() const {
        uint16_t bits = mask;
        for (const Operand& o : operands) bits |= o.field.Mask() | o.base.Mask();
        return bits;
    }
};

// Word names by 4-bit register number: the state block, then the two scratch words.
inline constexpr const char* kWordNames[16] = {"r0", "r1", "r2", "r3", "r4",  "r5",  "r6",  "r7",
                                               "pc", "sr", "sp", "er", "r12", "r13", "r14", "r15"};
constexpr unsigned WORD_SP = 10;

// The word number of each push/pop list bit: R0-R7, ER, SR, PC.
inline constexpr unsigned kListWords[11] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 9, 8};

namespace forms {

constexpr Operand Op(OperandKind kind, uint8_t shift, uint8_t width) { return {kind, {shift, width}}; }
constexpr Operand Reg(uint8_t shift) { return Op(OperandKind::Register, shift, 3); }
constexpr Operand Imm4() { return Op(OperandKind::Signed, 9, 4); }

constexpr InstructionForm Form(const char* m, uint16_t mask, uint16_t match, Family family, uint8_t operation,
                               ImmediateForm immediate, Operand a = {}, Operand b = {}, Operand c = {},
                               const char* alias = nullptr) {
    return {m, mask, match, family, operation, immediate, {a, b, c}, alias};
}

constexpr InstructionForm LoadStore(const char* m, MemoryOperation o, uint8_t size) {
    return Form(m, 0xF800, uint16_t(unsigned(o) << 11), Family::LoadStore, uint8_t(o), ScaledOffset(size),
                Reg(8), {OperandKind::Memory, {0, 5}, {5, 3}});
}
constexpr InstructionForm StackWord(const char* m, MemoryOperation o, uint16_t match) {
    return Form(m, 0xF800, match, Family::StackWord, uint8_t(o), ScaledOffset(4), Reg(8),
                Op(OperandKind::StackMemory, 0, 8));
}
constexpr InstructionForm StackByteHalf(const char* m, MemoryOperation o, uint8_t size) {
    return Form(m, 0xFF80, uint16_t(0xE400 | unsigned(o) << 7), Family::StackByteHalf, uint8_t(o),
                ScaledOffset(size), Reg(4), Op(OperandKind::StackMemory, 0, 4));
}
constexpr InstructionForm AluImmediate(const char* m, AluOperation o, const char* alias) {
    return Form(m, 0xE1C0, uint16_t(0xA000 | unsigned(o) << 6), Family::AluImmediate, uint8_t(o), IMM4,
                Reg(0), Reg(3), Imm4(), alias);
}
constexpr InstructionForm CompareImmediate(const char* m, ImmediateCompareOperation o, Operand first,
                                           const char* alias = nullptr) {
    return Form(m, 0xE1C7, uint16_t(0xA1C0 | unsigned(o)), Family::CompareImmediate, uint8_t(o), IMM4, first,
                Imm4(), {}, alias);
}
constexpr InstructionForm AluRegister(const char* m, AluOperation o) {
    return Form(m, 0xF1C0, uint16_t(0xC000 | unsigned(o) << 6), Family::AluRegister, uint8_t(o), {}, Reg(0),
                Reg(3), Reg(9));
}
// CMP and TST read Rb and Ra; MOV and NEG write Ra from Rb.
constexpr InstructionForm CompareRegister(const char* m, CompareOperation o, Operand first, Operand second) {
    return Form(m, 0xF1C7, uint16_t(0xC1C0 | unsigned(o)), Family::CompareRegister, uint8_t(o), {}, first,
                second);
}
constexpr InstructionForm Branch(const char* m, uint8_t condition) {
    return Form(m, 0xFF00, uint16_t(0xD000 | condition << 8), Family::Branch, condition, DISPLACEMENT,
                Op(OperandKind::Target, 0, 8));
}
// 1110 0000 oooo nnnn.
constexpr InstructionForm RegisterGroup(const char* m, uint16_t match, Family family, OperandKind kind,
                                        uint8_t operation = 0) {
    return Form(m, 0xFFF0, match, family, operation, {}, Op(kind, 0, 4));
}
constexpr InstructionForm ShiftImmediate(const char* m, ShiftOperation o) {
    return Form(m, 0xFC18, uint16_t(0xF000 | unsigned(o) << 3), Family::ShiftImmediate, uint8_t(o), {},
                Reg(0), Op(OperandKind::Number, 5, 5));
}
// Bits 9-8 are ignored.
constexpr InstructionForm ShiftRegister(const char* m, ShiftOperation o) {
    return Form(m, 0xFC18, uint16_t(0xF400 | unsigned(o) << 3), Family::ShiftRegister, uint8_t(o), {}, Reg(0),
                Reg(5));
}

}  // namespace forms

// In opcode order. No two forms share an opcode; opcodes of no form are no-operations.
inline constexpr InstructionForm kInstructionForms[] = {
    // 00 ooo ddd bbb iiiii
    forms::LoadStore("ldb", MemoryOperation::Ldb, 1),
    forms::LoadStore("ldh", MemoryOperation::Ldh, 2),
    forms::LoadStore("ldw", MemoryOperation::Ldw, 4),
    forms::LoadStore("ldbu", MemoryOperation::Ldbu, 1),
    forms::LoadStore("stb", MemoryOperation::Stb, 1),
    forms::LoadStore("sth", MemoryOperation::Sth, 2),
    forms::LoadStore("stw", MemoryOperation::Stw, 4),
    forms::LoadStore("ldhu", MemoryOperation::Ldhu, 2),
    // 01 iiiiiiiiiiiiii
    forms::Form("ext", 0xC000, 0x4000, Family::Ext, 0, {}, forms::Op(OperandKind::Prefix, 0, EXT_FIELD_BITS)),
    // 1000 s ddd iiiiiiii
    forms::StackWord("ldw", MemoryOperation::Ldw, 0x8000),
    forms::StackWord("stw", MemoryOperation::Stw, 0x8800),
    // 1001 p lllllllllll
    forms::Form("push", 0xF800, 0x9000, Family::Push, 0, {}, forms::Op(OperandKind::List, 0, 11)),
    forms::Form("pop", 0xF800, 0x9800, Family::Pop, 0, {}, forms::Op(OperandKind::List, 0, 11)),
    // 101 iiii ooo sss ddd
    forms::AluImmediate("addi", AluOperation::Add, "add"),
    forms::AluImmediate("adci", AluOperation::Adc, "adc"),
    forms::AluImmediate("subi", AluOperation::Sub, "sub"),
    forms::AluImmediate("sbci", AluOperation::Sbc, "sbc"),
    forms::AluImmediate("andi", AluOperation::And, "and"),
    forms::AluImmediate("ori", AluOperation::Or, "or"),
    forms::AluImmediate("xori", AluOperation::Xor, "xor"),
    // 101 iiii 111 sss 0kk
    forms::CompareImmediate("cmpi", ImmediateCompareOperation::Cmpi, forms::Reg(3), "cmp"),
    forms::CompareImmediate("tsti", ImmediateCompareOperation::Tsti, forms::Reg(3), "tst"),
    forms::CompareImmediate("setsp", ImmediateCompareOperation::Setsp,
                            forms::Op(OperandKind::OptionalBase, 3, 3)),
    forms::CompareImmediate("leasp", ImmediateCompareOperation::Leasp, forms::Reg(3)),
    // 1100 aaa ooo bbb ddd
    forms::AluRegister("add", AluOperation::Add),
    forms::AluRegister("adc", AluOperation::Adc),
    forms::AluRegister("sub", AluOperation::Sub),
    forms::AluRegister("sbc", AluOperation::Sbc),
    forms::AluRegister("and", AluOperation::And),
    forms::AluRegister("or", AluOperation::Or),
    forms::AluRegister("xor", AluOperation::Xor),
    // 1100 aaa 111 bbb 0kk
    forms::CompareRegister("cmp", CompareOperation::Cmp, forms::Reg(3), forms::Reg(9)),
    forms::CompareRegister("tst", CompareOperation::Tst, forms::Reg(3), forms::Reg(9)),
    forms::CompareRegister("mov", CompareOperation::Mov, forms::Reg(9), forms::Reg(3)),
    forms::CompareRegister("neg", CompareOperation::Neg, forms::Reg(9), forms::Reg(3)),
    // 1101 cccc dddddddd
    forms::Branch("bvc", 0),
    forms::Branch("bvs", 1),
    forms::Branch("bpl", 2),
    forms::Branch("bmi", 3),
    forms::Branch("bne", 4),
    forms::Branch("beq", 5),
    forms::Branch("bcc", 6),
    forms::Branch("bcs", 7),
    forms::Branch("bgt", 8),
    forms::Branch("blt", 9),
    forms::Branch("bge", 10),
    forms::Branch("ble", 11),
    forms::Branch("bhi", 12),
    forms::Branch("bls", 13),
    forms::Branch("bra", 14),
    forms::Form("call", 0xFF00, 0xDF00, Family::Call, 0, DISPLACEMENT, forms::Op(OperandKind::Target, 0, 8)),
    // 1110 0000 oooo nnnn
    forms::RegisterGroup("sextb", 0xE000, Family::Sext, OperandKind::Word, uint8_t(SextOperation::Byte)),
    forms::RegisterGroup("sexth", 0xE010, Family::Sext, OperandKind::Word, uint8_t(SextOperation::Halfword)),
    forms::RegisterGroup("jmp", 0xE080, Family::Jmp, OperandKind::Word),
    forms::RegisterGroup("callr", 0xE090, Family::Callr, OperandKind::Word),
    forms::RegisterGroup("setf", 0xE0A0, Family::Setf, OperandKind::Number),
    forms::RegisterGroup("clrf", 0xE0B0, Family::Clrf, OperandKind::Number),
    forms::RegisterGroup("trap", 0xE0C0, Family::Trap, OperandKind::Number),
    // 1110001 x iiiiiiii
    forms::Form("addsp", 0xFE00, 0xE200, Family::AddSp, 0, STACK_ADJUST,
                forms::Op(OperandKind::Signed, 0, 8)),
    // 111001 ooo rrr iiii
    forms::StackByteHalf("ldb", MemoryOperation::Ldb, 1),
    forms::StackByteHalf("ldh", MemoryOperation::Ldh, 2),
    forms::StackByteHalf("ldbu", MemoryOperation::Ldbu, 1),
    forms::StackByteHalf("stb", MemoryOperation::Stb, 1),
    forms::StackByteHalf("sth", MemoryOperation::Sth, 2),
    forms::StackByteHalf("ldhu", MemoryOperation::Ldhu, 2),
    // 11101 ddd iiiiiiii
    forms::Form("movi", 0xF800, 0xE800, Family::Movi, 0, MOVI_IMMEDIATE, forms::Reg(8),
                forms::Op(OperandKind::Signed, 0, 8), {}, "li"),
    // 11110 m ccccc tt ddd
    forms::ShiftImmediate("sar", ShiftOperation::Sar),
    forms::ShiftImmediate("shr", ShiftOperation::Shr),
    forms::ShiftImmediate("shl", ShiftOperation::Shl),
    forms::ShiftRegister("sar", ShiftOperation::Sar),
    forms::ShiftRegister("shr", ShiftOperation::Shr),
    forms::ShiftRegister("shl", ShiftOperation::Shl),
    // 1111100 aaa bbb ddd
    forms::Form("mul", 0xFE00, 0xF800, Family::Mul, 0, {}, forms::Reg(0), forms::Reg(3), forms::Reg(6)),
    // An opcode without an instruction, named for the assembler and the disassembler.
    forms::Form("nop", 0xFFFF, 0xFFFF, Family::None, 0, {}),
};

// The form of an opcode, or nullptr when it has none.
constexpr const InstructionForm* FindForm(uint16_t opcode) {
    for (const InstructionForm& form : kInstructionForms)
        if ((opcode & form.mask) == form.match) return &form;
    return nullptr;
}

// A form's match lies inside its mask, its fields lie outside the mask and apart from each
// other, and no opcode is of two forms.
constexpr bool FormsAreWellMade() {
    for (const InstructionForm& a : kInstructionForms) {
        if (a.match & ~a.mask) return false;
        uint16_t seen = a.mask;
        for (const Operand& o : a.operands) {
            for (const Field f : {o.field, o.base}) {
                if (f.width && (f.shift + f.width > 16 || (seen & f.Mask()))) return false;
                seen |= f.Mask();
            }
        }
        for (const InstructionForm& b : kInstructionForms)
            if (&a != &b && ((a.match ^ b.match) & a.mask & b.mask) == 0) return false;
    }
    return true;
}
static_assert(FormsAreWellMade());

}  // namespace se3208
