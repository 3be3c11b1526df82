// Branches, CALL, JMP, CALLR, TRAP, SETF and CLRF. A transfer leaves target - 2 in PC;
// the execution loop adds 2.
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

// 1101 cccc dddddddd; taken or not, the extension is consumed. The path without E forms
// the displacement only when taken: one TakeDisplacement for both paths measured some 3 to
// 5 per cent slower on the mixed workload.
template <unsigned COND>
void Branch(Se3208Cpu& c, uint16_t op) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        const uint32_t disp = TakeDisplacement(c, op & 0xFF);
        if (Taken<COND>(sr)) c.PC += disp;
        return;
    }
    if (Taken<COND>(sr)) c.PC += SignExtend(op & 0xFF, 8) * 2;
}

[[gnu::noinline]] void CallThroughHandler(Se3208Cpu& c, uint32_t disp) {
    Push(c, c.PC + 2);
    c.PC += disp;
}

void Call(Se3208Cpu& c, uint16_t op) {
    const uint32_t disp = TakeDisplacement(c, op & 0xFF);
    const uint32_t sp = c.SP - 4;
    const uintptr_t offset = c.space->write.directOffset[sp >> 16];
    if (__builtin_expect(offset == 0, 0)) return CallThroughHandler(c, disp);
    const uint32_t next = c.PC + 2;
    std::memcpy(reinterpret_cast<uint8_t*>(offset + sp), &next, 4);
    c.SP = sp;
    c.PC += disp;
}

template <unsigned N>
void Jmp(Se3208Cpu& c, uint16_t) {
    TakeE(c);
    c.PC = c.Word<N>() - 2;
}

// The target word is read after the push, so CALLR SP jumps to the new SP.
template <unsigned N>
void Callr(Se3208Cpu& c, uint16_t) {
    TakeE(c);
    Push(c, c.PC + 2);
    c.PC = c.Word<N>() - 2;
}

void Setf(Se3208Cpu& c, uint16_t op) { c.SR |= 1u << (op & 15); }
void Clrf(Se3208Cpu& c, uint16_t op) { c.SR &= ~(1u << (op & 15)); }

// With I clear nothing at all happens; otherwise the interrupt frame and the vector at
// 0x40 + 4n.
void Trap(Se3208Cpu& c, uint16_t op) {
    if (!(c.SR & SR_I)) return;
    EnterException(c, c.PC + 2);
    c.PC = c.space->Read32(0x40 + 4 * (op & 15)) - 2;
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
    static constexpr InstructionHandler handler = Branch<N>;
};

}  // namespace

InstructionHandler DecodeBranch(const InstructionForm& form, uint16_t) {
    return PickByNumber<BranchOf>(form.operation, std::make_integer_sequence<unsigned, 15>());
}
InstructionHandler DecodeCall(const InstructionForm&, uint16_t) { return Call; }

InstructionHandler DecodeJmp(const InstructionForm&, uint16_t op) {
    return PickByNumber<JmpOf>(op & 15, std::make_integer_sequence<unsigned, 16>());
}
InstructionHandler DecodeCallr(const InstructionForm&, uint16_t op) {
    return PickByNumber<CallrOf>(op & 15, std::make_integer_sequence<unsigned, 16>());
}
InstructionHandler DecodeSetf(const InstructionForm&, uint16_t) { return Setf; }
InstructionHandler DecodeClrf(const InstructionForm&, uint16_t) { return Clrf; }
InstructionHandler DecodeTrap(const InstructionForm&, uint16_t) { return Trap; }

}  // namespace se3208
