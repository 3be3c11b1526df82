// Arithmetic, logic, compare, move, immediate load, sign extension, shifts and multiply.
#include "cpu/se3208_internal.h"

namespace se3208 {
namespace {

enum AluOp : unsigned { OP_ADD, OP_ADC, OP_SUB, OP_SBC, OP_AND, OP_OR, OP_XOR };

template <unsigned OP>
inline uint32_t Alu(uint32_t& sr, uint32_t a, uint32_t b) {
    if constexpr (OP == OP_ADD) return AddWithFlags(sr, a, b, 0);
    if constexpr (OP == OP_ADC) return AddWithFlags(sr, a, b, (sr >> 7) & 1);
    if constexpr (OP == OP_SUB) return SubWithFlags(sr, a, b, 0);
    if constexpr (OP == OP_SBC) return SubWithFlags(sr, a, b, (sr >> 7) & 1);
    const uint32_t r = OP == OP_AND ? (a & b) : OP == OP_OR ? (a | b) : (a ^ b);
    SetLogicFlags(sr, r);
    return r;
}

// 1100 aaa ooo bbb ddd: Rd = Rb op Ra. E and ER are left alone. One handler per operation
// and bbb/ddd pair, which are then constants; the op holds aaa.
template <unsigned OP, unsigned B, unsigned D>
const DecodedOp* AluRegister(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    c.R[D] = Alu<OP>(sr, c.R[B], c.R[op->operand]);
    return Next(c, op, sr);
}

// 1100 aaa 111 bbb 0kk: CMP, TST, MOV (Ra = Rb) and NEG (Ra = -Rb), one handler per kk, aaa
// and bbb.
enum CompareOp : unsigned { CMP_CMP, CMP_TST, CMP_MOV, CMP_NEG };

template <unsigned K, unsigned A, unsigned B>
const DecodedOp* CompareRegister(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    if constexpr (K == CMP_CMP) SubWithFlags(sr, c.R[B], c.R[A], 0);
    if constexpr (K == CMP_TST) SetLogicFlags(sr, c.R[B] & c.R[A]);
    if constexpr (K == CMP_MOV) c.R[A] = c.R[B];
    if constexpr (K == CMP_NEG) c.R[A] = SubWithFlags(sr, 0, c.R[B], 0);
    return Next(c, op, sr);
}

// 101 iiii ooo sss ddd: Rd = Rs op imm; consumes the extension. One handler per operation
// and register pair, alone and with EXT prefixes (P).
template <unsigned OP, unsigned S, unsigned D, bool P>
const DecodedOp* AluImmediate(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t imm = TakeOperand<IMM4, P>(c, op, sr);
    c.R[D] = Alu<OP>(sr, c.R[S], imm);
    return Next(c, op, sr);
}

// 101 iiii 111 rrr 0kk: CMPI, TSTI, SETSP (SP = Rr + imm, a register field of 0 meaning the
// value 0) and LEASP (Rr = SP + imm), one handler per kk and rrr.
template <unsigned K, unsigned R, bool P>
const DecodedOp* CompareImmediate(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t imm = TakeOperand<IMM4, P>(c, op, sr);
    if constexpr (K == CMP_CMP) SubWithFlags(sr, c.R[R], imm, 0);
    if constexpr (K == CMP_TST) SetLogicFlags(sr, c.R[R] & imm);
    if constexpr (K == 2) c.SP = (R ? c.R[R] : 0) + imm;
    if constexpr (K == 3) c.R[R] = c.SP + imm;
    return Next(c, op, sr);
}

template <unsigned D, bool P>
const DecodedOp* Movi(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    c.R[D] = TakeOperand<MOVI_IMMEDIATE, P>(c, op, sr);
    return Next(c, op, sr);
}

// An EXT that is not folded into what follows (the next instruction takes no extension, or
// lies past the block).
const DecodedOp* Ext(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    c.ER = ErAfterExt(c.ER, sr & SR_E, op->opcode);
    return Next(c, op, sr | SR_E);
}

template <unsigned HALF, unsigned N>
inline void SignExtendWord(Se3208Cpu& c) {
    uint32_t& w = c.Word<N>();
    const uint32_t r = SignExtend(w, HALF ? 16 : 8);
    w = r;
    // Word 9 is SR itself: the flags, and E cleared, go on top of the new value.
    c.SR = (c.SR & ~(SR_N | SR_Z | SR_E)) | NzBits(r);
}

// On the processor's words, SR among them; word 8 is PC, and that one is a transfer.
template <unsigned HALF, unsigned N>
const DecodedOp* Sext(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    if constexpr (N == 8) return AtOwnAddress(c, op, sr, [&] { SignExtendWord<HALF, N>(c); });
    c.SR = sr;
    SignExtendWord<HALF, N>(c);
    return Next(c, op, c.SR);
}

enum ShiftKind : unsigned { SHIFT_SAR, SHIFT_SHR, SHIFT_SHL };

// 11110 m ccccc tt ddd. A count of 0 leaves Rd alone and ends with N, Z, CY and V clear.
template <unsigned KIND>
inline void ShiftBy(uint32_t& sr, uint32_t& d, uint32_t k) {
    uint32_t flags = 0;
    if (k != 0) {
        const uint32_t old = d;
        uint32_t r, out;
        if constexpr (KIND == SHIFT_SAR) {
            r = uint32_t(int32_t(old) >> k);
            out = (old >> (k - 1)) & 1;
        } else if constexpr (KIND == SHIFT_SHR) {
            r = old >> k;
            out = (old >> (k - 1)) & 1;
        } else {
            r = old << k;
            out = (old >> (32 - k)) & 1;
        }
        d = r;
        flags = NzBits(r) | (out << 7);
    }
    sr = (sr & ~(FLAGS_ARITH | SR_E)) | flags;
}

// m = 0: the count is the field ccccc; one handler per kind, count and destination.
template <unsigned KIND, unsigned K, unsigned D>
const DecodedOp* ShiftImmediate(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    ShiftBy<KIND>(sr, c.R[D], K);
    return Next(c, op, sr);
}

// m = 1: the count is the low 5 bits of the register in bits 7-5.
template <unsigned KIND, unsigned C, unsigned D>
const DecodedOp* ShiftRegister(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    ShiftBy<KIND>(sr, c.R[D], c.R[C] & 31);
    return Next(c, op, sr);
}

// 1111100 aaa bbb ddd: signed multiply, low 32 bits; only V changes. One handler per bbb
// and ddd; the op holds aaa.
template <unsigned B, unsigned D>
const DecodedOp* Mul(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const int64_t p = int64_t(int32_t(c.R[B])) * int32_t(c.R[op->operand]);
    c.R[D] = uint32_t(p);
    const uint32_t v = (p != int64_t(int32_t(uint32_t(p)))) ? SR_V : 0;
    return Next(c, op, (sr & ~(SR_V | SR_E)) | v);
}

// The handler of register fields F (a, b, d or s, d packed as bits), from all of them; the
// immediate forms give the handler alone and with prefixes.
template <unsigned OP, unsigned... F>
constexpr OpcodeEntry AluRegisterFor(unsigned fields, unsigned a, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler table[] = {AluRegister<OP, (F >> 3), (F & 7)>...};
    return {table[fields], nullptr, a, Flow::Continues, {}};
}

template <unsigned OP, unsigned... F>
constexpr OpcodeEntry AluImmediateFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler alone[] = {AluImmediate<OP, (F >> 3), (F & 7), false>...};
    constexpr InstructionHandler prefixed[] = {AluImmediate<OP, (F >> 3), (F & 7), true>...};
    return Straight(alone[fields], prefixed[fields]);
}

template <unsigned... F>
constexpr OpcodeEntry CompareRegisterFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler table[] = {CompareRegister<(F >> 6), ((F >> 3) & 7), (F & 7)>...};
    return Straight(table[fields]);
}

template <unsigned... F>
constexpr OpcodeEntry CompareImmediateFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler alone[] = {CompareImmediate<(F >> 3), (F & 7), false>...};
    constexpr InstructionHandler prefixed[] = {CompareImmediate<(F >> 3), (F & 7), true>...};
    return Straight(alone[fields], prefixed[fields]);
}

template <unsigned KIND, unsigned... F>
constexpr OpcodeEntry ShiftImmediateFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler table[] = {ShiftImmediate<KIND, (F >> 3), (F & 7)>...};
    return Straight(table[fields]);
}

template <unsigned KIND, unsigned... F>
constexpr OpcodeEntry ShiftRegisterFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler table[] = {ShiftRegister<KIND, (F >> 3), (F & 7)>...};
    return Straight(table[fields]);
}

template <unsigned... F>
constexpr OpcodeEntry MulFor(unsigned fields, unsigned a, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler table[] = {Mul<(F >> 3), (F & 7)>...};
    return {table[fields], nullptr, a, Flow::Continues, {}};
}

template <unsigned... D>
constexpr OpcodeEntry MoviFor(unsigned d, std::integer_sequence<unsigned, D...>) {
    constexpr InstructionHandler alone[] = {Movi<D, false>...};
    constexpr InstructionHandler prefixed[] = {Movi<D, true>...};
    return Straight(alone[d], prefixed[d]);
}

template <unsigned HALF, unsigned... N>
constexpr OpcodeEntry SextTable(unsigned n, std::integer_sequence<unsigned, N...>) {
    constexpr InstructionHandler table[] = {Sext<HALF, N>...};
    return {table[n], nullptr, 0, n == 8 ? Flow::Ends : Flow::Continues, {}};
}

}  // namespace

OpcodeEntry DecodeRegisterAlu(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 64>();
    const unsigned fields = op & 0x3F, a = (op >> 9) & 7;  // bbb ddd, aaa
    switch (AluOperation(form.operation)) {
    case AluOperation::Add: return AluRegisterFor<OP_ADD>(fields, a, all);
    case AluOperation::Adc: return AluRegisterFor<OP_ADC>(fields, a, all);
    case AluOperation::Sub: return AluRegisterFor<OP_SUB>(fields, a, all);
    case AluOperation::Sbc: return AluRegisterFor<OP_SBC>(fields, a, all);
    case AluOperation::And: return AluRegisterFor<OP_AND>(fields, a, all);
    case AluOperation::Or: return AluRegisterFor<OP_OR>(fields, a, all);
    case AluOperation::Xor: return AluRegisterFor<OP_XOR>(fields, a, all);
    }
    return Straight(NoOperation);
}

OpcodeEntry DecodeRegisterCompare(const InstructionForm& form, uint16_t op) {
    // The operation is the handlers' kk.
    static_assert(unsigned(CompareOperation::Cmp) == CMP_CMP && unsigned(CompareOperation::Tst) == CMP_TST &&
                  unsigned(CompareOperation::Mov) == CMP_MOV && unsigned(CompareOperation::Neg) == CMP_NEG);
    // kk aaa bbb
    return CompareRegisterFor((form.operation << 6) | ((op >> 6) & 0x38) | ((op >> 3) & 7),
                              std::make_integer_sequence<unsigned, 256>());
}

OpcodeEntry DecodeImmediateAlu(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 64>();
    const unsigned fields = op & 0x3F;  // sss ddd
    switch (AluOperation(form.operation)) {
    case AluOperation::Add: return AluImmediateFor<OP_ADD>(fields, all);
    case AluOperation::Adc: return AluImmediateFor<OP_ADC>(fields, all);
    case AluOperation::Sub: return AluImmediateFor<OP_SUB>(fields, all);
    case AluOperation::Sbc: return AluImmediateFor<OP_SBC>(fields, all);
    case AluOperation::And: return AluImmediateFor<OP_AND>(fields, all);
    case AluOperation::Or: return AluImmediateFor<OP_OR>(fields, all);
    case AluOperation::Xor: return AluImmediateFor<OP_XOR>(fields, all);
    }
    return Straight(NoOperation);
}

OpcodeEntry DecodeImmediateCompare(const InstructionForm& form, uint16_t op) {
    // The operation is the handlers' kk.
    static_assert(unsigned(ImmediateCompareOperation::Cmpi) == CMP_CMP &&
                  unsigned(ImmediateCompareOperation::Tsti) == CMP_TST &&
                  unsigned(ImmediateCompareOperation::Setsp) == 2 &&
                  unsigned(ImmediateCompareOperation::Leasp) == 3);
    // kk rrr
    return CompareImmediateFor((form.operation << 3) | ((op >> 3) & 7),
                               std::make_integer_sequence<unsigned, 32>());
}

OpcodeEntry DecodeMovi(const InstructionForm&, uint16_t op) {
    return MoviFor((op >> 8) & 7, std::make_integer_sequence<unsigned, 8>());
}
OpcodeEntry DecodeExt(const InstructionForm&, uint16_t) { return {Ext, nullptr, 0, Flow::Prefix, {}}; }

OpcodeEntry DecodeSext(const InstructionForm& form, uint16_t op) {
    const unsigned n = op & 15;
    if (form.operation == unsigned(SextOperation::Halfword))
        return SextTable<1>(n, std::make_integer_sequence<unsigned, 16>());
    return SextTable<0>(n, std::make_integer_sequence<unsigned, 16>());
}

OpcodeEntry DecodeShiftImmediate(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 256>();
    const unsigned fields = ((op >> 2) & 0xF8) | (op & 7);  // ccccc ddd
    switch (ShiftOperation(form.operation)) {
    case ShiftOperation::Sar: return ShiftImmediateFor<SHIFT_SAR>(fields, all);
    case ShiftOperation::Shr: return ShiftImmediateFor<SHIFT_SHR>(fields, all);
    case ShiftOperation::Shl: return ShiftImmediateFor<SHIFT_SHL>(fields, all);
    }
    return Straight(NoOperation);
}

OpcodeEntry DecodeShiftRegister(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 64>();
    const unsigned fields = ((op >> 2) & 0x38) | (op & 7);  // count register, ddd
    switch (ShiftOperation(form.operation)) {
    case ShiftOperation::Sar: return ShiftRegisterFor<SHIFT_SAR>(fields, all);
    case ShiftOperation::Shr: return ShiftRegisterFor<SHIFT_SHR>(fields, all);
    case ShiftOperation::Shl: return ShiftRegisterFor<SHIFT_SHL>(fields, all);
    }
    return Straight(NoOperation);
}

OpcodeEntry DecodeMul(const InstructionForm&, uint16_t op) {
    return MulFor(op & 0x3F, (op >> 6) & 7, std::make_integer_sequence<unsigned, 64>());  // bbb ddd, aaa
}

}  // namespace se3208
