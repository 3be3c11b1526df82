// Branches, CALL, JMP, CALLR, TRAP, SETF and CLRF. Branches and CALL take their target from
// the decoded op; the others run at their own address, where a transfer leaves target - 2 in
// PC as the instruction set describes it.
#include "cpu/se3208_internal.h"

namespace se3208 {
namespace {

template <unsigned COND>
inline bool Taken(uint32_t sr) {
    const bool v = sr & SR_V, n = sr & SR_N, z = sr & SR_Z, cy = sr & SR_CY;
    switch (COND) {
    case 0: return !v;
    case 1: return v;
    case 2: return !n;
    case 3: return n;
    case 4: return !z;
    case 5: return z;
    case 6: return !cy;
    case 7: return cy;
    case 8: return !z && n == v;
    case 9: return n != v;
    case 10: return n == v;
    case 11: return z || n != v;
    case 12: return !cy && !z;
    case 13: return cy || z;
    default: return true;
    }
}

// The target with E set before the op (the op holds the target as it is with E clear,
// whose displacement has the field's bits); consumes the extension.
template <bool P>
inline uint32_t ExtendedTarget(Se3208Cpu& c, const DecodedOp* op, uint32_t& sr) {
    const uint32_t next = OwnAddress(c, op) + 2;
    if constexpr (P) c.ER = ErAfterPrefixes(c.ER, op);
    sr &= ~SR_E;
    return next + ExtendedOperand(DISPLACEMENT, op->operand - next, c.ER);
}

template <unsigned COND, bool P>
const DecodedOp* BranchExtended(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const bool taken = Taken<COND>(sr);
    const uint32_t target = ExtendedTarget<P>(c, op, sr);
    if (taken) return JumpTo(c, op, sr, target);
    return Next(c, op, sr);
}

// 1101 cccc dddddddd; taken or not, the extension is consumed. The op holds the target; a
// branch not taken goes on with the next op, which is the block's end when the block ends
// with the branch.
template <unsigned COND, bool P>
const DecodedOp* Branch(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    if (__builtin_expect(sr & SR_E, 0)) return BranchExtended<COND, P>(c, op, sr);
    if constexpr (P) c.ER = op->er;
    if (Taken<COND>(sr)) return JumpTo(c, op, sr, op->operand);
    return Next(c, op, sr);
}

[[gnu::noinline]] const DecodedOp* CallThroughHandler(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                      uint32_t target) {
    return ThroughTables(c, op, sr, [&] {
        Push(c, c.PC + 2);
        c.PC = target - 2;
    });
}

template <bool P>
const DecodedOp* Call(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    uint32_t target;
    if (__builtin_expect(sr & SR_E, 0)) {
        target = ExtendedTarget<P>(c, op, sr);
    } else {
        if constexpr (P) c.ER = op->er;
        target = op->operand;
    }
    const uint32_t sp = c.SP - 4;
    const uintptr_t offset = c.space->write.directOffset[sp >> 16];
    if (__builtin_expect(offset == 0, 0)) return CallThroughHandler(c, op, sr, target);
    const uint32_t next = OwnAddress(c, op) + 2;
    uint8_t* const host = reinterpret_cast<uint8_t*>(offset + sp);
    std::memcpy(host, &next, 4);
    c.SP = sp;
    if (__builtin_expect(MayWriteCode(c, host), 0)) ++c.codeEpoch;  // the block ends here anyway
    return JumpTo(c, op, sr, target);
}

// Word 9 is SR, read after the extension is consumed.
template <unsigned N>
const DecodedOp* Jmp(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return AtOwnAddress(c, op, sr & ~SR_E, [&] { c.PC = c.Word<N>() - 2; });
}

// The target word is read after the push, so CALLR SP jumps to the new SP.
template <unsigned N>
[[gnu::noinline]] const DecodedOp* CallrThroughHandler(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return ThroughTables(c, op, sr, [&] {
        Push(c, c.PC + 2);
        c.PC = c.Word<N>() - 2;
    });
}

template <unsigned N>
const DecodedOp* Callr(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    sr &= ~SR_E;
    const uint32_t sp = c.SP - 4;
    const uintptr_t offset = c.space->write.directOffset[sp >> 16];
    if (__builtin_expect(offset == 0, 0)) return CallrThroughHandler<N>(c, op, sr);
    const uint32_t own = OwnAddress(c, op), next = own + 2;
    uint8_t* const host = reinterpret_cast<uint8_t*>(offset + sp);
    std::memcpy(host, &next, 4);
    c.SP = sp;
    if (__builtin_expect(MayWriteCode(c, host), 0)) ++c.codeEpoch;  // the block ends here anyway
    // Words 9 and 8, which the target may be.
    c.SR = sr;
    c.PC = own;
    const uint32_t target = c.Word<N>();
    return JumpTo(c, op, sr, target);
}

const DecodedOp* Setf(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return Next(c, op, sr | 1u << (op->opcode & 15));
}
const DecodedOp* Clrf(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return Next(c, op, sr & ~(1u << (op->opcode & 15)));
}

// With I clear nothing at all happens; otherwise the interrupt frame and the vector at
// 0x40 + 4n.
const DecodedOp* Trap(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return ThroughTables(c, op, sr, [&] {
        if (!(c.SR & SR_I)) return;
        EnterException(c, c.PC + 2);
        c.PC = c.space->Read32(0x40 + 4 * (op->opcode & 15)) - 2;
    });
}

template <template <unsigned> class H, unsigned... N>
constexpr InstructionHandler PickByNumber(unsigned n, std::integer_sequence<unsigned, N...>) {
    constexpr InstructionHandler table[] = {H<N>::handler...};
    return table[n];
}

template <unsigned N>
struct JmpOf {
    static constexpr InstructionHandler handler = Jmp<N>;
};
template <unsigned N>
struct CallrOf {
    static constexpr InstructionHandler handler = Callr<N>;
};
template <unsigned N>
struct BranchOf {
    static constexpr InstructionHandler handler = Branch<N, false>;
};
template <unsigned N>
struct PrefixedBranchOf {
    static constexpr InstructionHandler handler = Branch<N, true>;
};

constexpr OpcodeEntry Ending(InstructionHandler handler) { return {handler, nullptr, 0, Flow::Ends, {}}; }

}  // namespace

OpcodeEntry DecodeBranch(const InstructionForm& form, uint16_t) {
    constexpr auto all = std::make_integer_sequence<unsigned, 15>();
    const Flow flow = form.operation == 14 ? Flow::Jumps : Flow::Branches;  // BRA
    const InstructionHandler alone = PickByNumber<BranchOf>(form.operation, all);
    const InstructionHandler prefixed = PickByNumber<PrefixedBranchOf>(form.operation, all);
    return {alone, prefixed, 0, flow, {}};
}
OpcodeEntry DecodeCall(const InstructionForm&, uint16_t) {
    return {Call<false>, Call<true>, 0, Flow::Jumps, {}};
}

OpcodeEntry DecodeJmp(const InstructionForm&, uint16_t op) {
    return Ending(PickByNumber<JmpOf>(op & 15, std::make_integer_sequence<unsigned, 16>()));
}
OpcodeEntry DecodeCallr(const InstructionForm&, uint16_t op) {
    return Ending(PickByNumber<CallrOf>(op & 15, std::make_integer_sequence<unsigned, 16>()));
}
OpcodeEntry DecodeSetf(const InstructionForm&, uint16_t) { return Straight(Setf); }
OpcodeEntry DecodeClrf(const InstructionForm&, uint16_t) { return Straight(Clrf); }
OpcodeEntry DecodeTrap(const InstructionForm&, uint16_t) { return Ending(Trap); }

}  // namespace se3208
