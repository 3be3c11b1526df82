#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/address_space.h"
#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

// Shared pieces of the instruction handlers: operand forms of the extension register, the
// flag rules and the stack frames. Every handler is handed the processor it runs on and
// reaches memory through that processor's address space.
namespace se3208 {

constexpr uint32_t FLAGS_ARITH = SR_V | SR_N | SR_Z | SR_CY;

inline uint32_t SignExtend(uint32_t value, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

inline uint32_t NzBits(uint32_t r) { return ((r >> 26) & SR_N) | (r == 0 ? SR_Z : 0); }

// The operand forms of the extension register. Each Take* forms the operand and, when E
// was set, clears it: SR is written only then, so the common case keeps SR out of the
// dependency chain of the instructions that merely read it.

// The 4-bit immediate form (immediate arithmetic, compare, SETSP, LEASP), from the field in
// bits 12-9 of the opcode: two shifts sign-extend it in place.
inline uint32_t TakeImm4(Se3208Cpu& c, uint16_t op) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (c.ER << 4) | ((op >> 9) & 0xF);
    }
    return uint32_t(int32_t(uint32_t(op) << 19) >> 28);
}

// The scaled offset form of loads and stores.
template <uint32_t SIZE>
inline uint32_t TakeScaledOffset(Se3208Cpu& c, uint32_t field) {
    const uint32_t off = field * SIZE;
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (c.ER << 4) | (off & 0xF);
    }
    return off;
}

inline uint32_t TakeMoviImm(Se3208Cpu& c, uint32_t field) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (c.ER << 4) | (field & 0xF);
    }
    return SignExtend(field, 8);
}

inline uint32_t TakeStackAdjust(Se3208Cpu& c, uint32_t field) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (c.ER << 8) | ((field * 4) & 0xFF);
    }
    return SignExtend(field * 4, 10);
}

inline uint32_t TakeDisplacement(Se3208Cpu& c, uint32_t field) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (((c.ER & 0x7FFFFF) << 8) | field) * 2;
    }
    return SignExtend(field, 8) * 2;
}

// Clears E for the instructions that consume it without an operand field.
inline void TakeE(Se3208Cpu& c) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) c.SR = sr & ~SR_E;
}

// Flag rules. Each writes the flags it names and returns the 32-bit result.
#if defined(__x86_64__)
// The host's own flags of the same operation: SETO gives OF and LAHF then SF, ZF and CF (a
// borrow after SUB and SBB, as CY is) in AH. OF goes into bit 5 of AH, which LAHF always
// clears, and this table turns the byte into V, N, Z and CY. Measured against the portable
// forms below and __builtin_add_overflow / __builtin_sub_overflow, which GCC turns into
// about five host instructions more per flag-setting instruction, this is some 3 to 5 per
// cent faster on the mixed workload. N and Z alone (logic results) are as fast portably.
struct HostFlagTable {
    uint8_t bits[256];
    constexpr HostFlagTable() : bits() {
        for (unsigned f = 0; f < 256; ++f)
            bits[f] = uint8_t(((f & 0x80) ? SR_N : 0) | ((f & 0x40) ? SR_Z : 0) | ((f & 0x20) ? SR_V : 0) |
                              ((f & 0x01) ? SR_CY : 0));
    }
};
inline constexpr HostFlagTable kHostFlags{};

#define VELKOR_FLAGS_TAIL "\n\tseto %%al\n\tlahf\n\tshlb $5, %%al\n\torb %%ah, %%al"

inline uint32_t AddWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t cin) {
    uint32_t f;
    if (cin)
        asm("stc\n\tadcl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    else
        asm("addl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    c.SR = (c.SR & ~FLAGS_ARITH) | kHostFlags.bits[uint8_t(f)];
    return a;
}

inline uint32_t SubWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t bin) {
    uint32_t f;
    if (bin)
        asm("stc\n\tsbbl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    else
        asm("subl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    c.SR = (c.SR & ~FLAGS_ARITH) | kHostFlags.bits[uint8_t(f)];
    return a;
}
#undef VELKOR_FLAGS_TAIL
#else
inline uint32_t AddWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t cin) {
    const uint64_t wide = uint64_t(a) + b + cin;
    const uint32_t r = uint32_t(wide);
    const uint32_t v = (((a ^ r) & (b ^ r)) >> 31) << 4;
    const uint32_t cy = uint32_t(wide >> 32) << 7;
    c.SR = (c.SR & ~FLAGS_ARITH) | NzBits(r) | cy | v;
    return r;
}

inline uint32_t SubWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t bin) {
    const uint32_t r = a - b - bin;
    const uint32_t v = (((a ^ b) & (a ^ r)) >> 31) << 4;
    const uint32_t cy = (uint64_t(a) < uint64_t(b) + bin) ? SR_CY : 0;
    c.SR = (c.SR & ~FLAGS_ARITH) | NzBits(r) | cy | v;
    return r;
}
#endif

inline void SetLogicFlags(Se3208Cpu& c, uint32_t r) { c.SR = (c.SR & ~(SR_N | SR_Z)) | NzBits(r); }

inline void Push(Se3208Cpu& c, uint32_t value) {
    c.SP -= 4;
    c.space->Write32(c.SP, value);
}

inline uint32_t Pop(Se3208Cpu& c) {
    const uint32_t value = c.space->Read32(c.SP);
    c.SP += 4;
    return value;
}

// The frame of an interrupt or a TRAP: the return address, then SR, which is then entered
// with BIT9, E and I clear.
inline void EnterException(Se3208Cpu& c, uint32_t returnAddress) {
    Push(c, returnAddress);
    Push(c, c.SR);
    c.SR &= ~(SR_BIT9 | SR_E | SR_I);
}

void NoOperation(Se3208Cpu& cpu, uint16_t opcode);

// Handler lookup by family, used by the decoder. Each returns the handler of one opcode of
// a form of its family (the form says which instruction of the family it is); the handlers
// are specialised on some of the opcode's fields, which each family picks as its handlers
// read them.
InstructionHandler DecodeLoadStore(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeStackWord(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeStackByteHalf(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodePush(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodePop(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeAddSp(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeImmediateAlu(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeImmediateCompare(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeRegisterAlu(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeRegisterCompare(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeMovi(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeExt(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeSext(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeShiftImmediate(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeShiftRegister(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeMul(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeBranch(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeCall(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeJmp(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeCallr(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeSetf(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeClrf(const InstructionForm& form, uint16_t opcode);
InstructionHandler DecodeTrap(const InstructionForm& form, uint16_t opcode);

}  // namespace se3208
