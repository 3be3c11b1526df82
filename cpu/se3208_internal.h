#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"

// Shared pieces of the instruction handlers: operand forms of the extension register and
// the flag rules. Every handler reaches the processor through currentCpu.
namespace se3208 {

constexpr uint32_t FLAGS_ARITH = SR_V | SR_N | SR_Z | SR_CY;

inline uint32_t SignExtend(uint32_t value, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

inline uint32_t NzBits(uint32_t r) { return ((r >> 26) & SR_N) | (r == 0 ? SR_Z : 0); }

inline uint32_t ClearE(uint32_t sr) { return sr & ~SR_E; }

// The operand forms of the extension register. Each Take* forms the operand and, when E
// was set, clears it: SR is written only then, so the common case keeps SR out of the
// dependency chain of the instructions that merely read it.

// The 4-bit immediate form (immediate arithmetic, compare, SETSP, LEASP).
inline uint32_t TakeImm4(Se3208Cpu& c, uint32_t field) {
    const uint32_t sr = c.SR;
    if (__builtin_expect(sr & SR_E, 0)) {
        c.SR = sr & ~SR_E;
        return (c.ER << 4) | field;
    }
    return SignExtend(field, 4);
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
// The host's own flags of the same operation: LAHF gives SF, ZF and CF (a borrow after SUB
// and SBB, as CY is), SETO gives OF. This table turns the LAHF byte into N, Z and CY.
struct LahfTable {
    uint8_t bits[256];
    constexpr LahfTable() : bits() {
        for (unsigned ah = 0; ah < 256; ++ah)
            bits[ah] = uint8_t(((ah & 0x80) ? SR_N : 0) | ((ah & 0x40) ? SR_Z : 0) | ((ah & 0x01) ? SR_CY : 0));
    }
};
inline constexpr LahfTable kLahf{};

inline uint32_t HostFlags(uint32_t ax) { return kLahf.bits[(ax >> 8) & 0xFF] | ((ax & 1) << 4); }

inline uint32_t AddWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t cin) {
    uint32_t ax;
    if (cin)
        asm("stc\n\tadcl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(ax) : [b] "r"(b) : "cc");
    else
        asm("addl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(ax) : [b] "r"(b) : "cc");
    c.SR = (c.SR & ~FLAGS_ARITH) | HostFlags(ax);
    return a;
}

inline uint32_t SubWithFlags(Se3208Cpu& c, uint32_t a, uint32_t b, uint32_t bin) {
    uint32_t ax;
    if (bin)
        asm("stc\n\tsbbl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(ax) : [b] "r"(b) : "cc");
    else
        asm("subl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(ax) : [b] "r"(b) : "cc");
    c.SR = (c.SR & ~FLAGS_ARITH) | HostFlags(ax);
    return a;
}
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

#if defined(__x86_64__)
inline uint32_t NzFlags(uint32_t r) {
    uint32_t ax;
    asm("testl %[r], %[r]\n\tlahf" : "=a"(ax) : [r] "r"(r) : "cc");
    return kLahf.bits[(ax >> 8) & 0xFF] & (SR_N | SR_Z);
}
#else
inline uint32_t NzFlags(uint32_t r) { return NzBits(r); }
#endif

inline void SetLogicFlags(Se3208Cpu& c, uint32_t r) { c.SR = (c.SR & ~(SR_N | SR_Z)) | NzFlags(r); }

// Host location of a word on a direct page, or null on a handler page. Handlers use these
// to keep their direct path free of calls (and so of saved registers), leaving the device
// path to an out-of-line function.
inline uint8_t* DirectRead(uint32_t address) {
    uint8_t* base = readPages[address >> 16].directBase;
    return __builtin_expect(base != nullptr, 1) ? base + (address & 0xFFFF) : nullptr;
}
inline uint8_t* DirectWrite(uint32_t address) {
    uint8_t* base = writePages[address >> 16].directBase;
    return __builtin_expect(base != nullptr, 1) ? base + (address & 0xFFFF) : nullptr;
}

inline void Push(Se3208Cpu& c, uint32_t value) {
    c.SP -= 4;
    Write32(c.SP, value);
}

inline uint32_t Pop(Se3208Cpu& c) {
    const uint32_t value = Read32(c.SP);
    c.SP += 4;
    return value;
}

void NoOperation(uint16_t opcode);

// Handler lookup by family, used by the decoder. Each returns the handler of one opcode
// already known to belong to its family; selector values without an instruction give
// NoOperation.
InstructionHandler DecodeLoadStore(uint16_t opcode);
InstructionHandler DecodeStackLoadStore(uint16_t opcode);
InstructionHandler DecodeStackByteHalf(uint16_t opcode);
InstructionHandler DecodePushPop(uint16_t opcode);
InstructionHandler DecodeImmediateAlu(uint16_t opcode);
InstructionHandler DecodeRegisterAlu(uint16_t opcode);
InstructionHandler DecodeBranch(uint16_t opcode);
InstructionHandler DecodeRegisterGroup(uint16_t opcode);
InstructionHandler DecodeAddSp(uint16_t opcode);
InstructionHandler DecodeMovi(uint16_t opcode);
InstructionHandler DecodeShift(uint16_t opcode);
InstructionHandler DecodeMul(uint16_t opcode);
InstructionHandler DecodeSext(uint16_t opcode);
InstructionHandler DecodeExt(uint16_t opcode);

}  // namespace se3208
