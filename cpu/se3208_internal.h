#pragma once
#include <cstdint>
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

// The 4-bit immediate form (immediate arithmetic, compare, SETSP, LEASP).
inline uint32_t Imm4(const Se3208Cpu& c, uint32_t field) {
    return (c.SR & SR_E) ? (c.ER << 4) | field : SignExtend(field, 4);
}

// The scaled offset form of loads and stores.
template <uint32_t SIZE>
inline uint32_t ScaledOffset(const Se3208Cpu& c, uint32_t field) {
    const uint32_t off = field * SIZE;
    return (c.SR & SR_E) ? (c.ER << 4) | (off & 0xF) : off;
}

inline uint32_t MoviImm(const Se3208Cpu& c, uint32_t field) {
    return (c.SR & SR_E) ? (c.ER << 4) | (field & 0xF) : SignExtend(field, 8);
}

inline uint32_t StackAdjust(const Se3208Cpu& c, uint32_t field) {
    return (c.SR & SR_E) ? (c.ER << 8) | ((field * 4) & 0xFF) : SignExtend(field * 4, 10);
}

inline uint32_t Displacement(const Se3208Cpu& c, uint32_t field) {
    return (c.SR & SR_E) ? (((c.ER & 0x7FFFFF) << 8) | field) * 2 : SignExtend(field, 8) * 2;
}

// Flag rules. Each writes the flags it names and returns the 32-bit result.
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

inline void SetLogicFlags(Se3208Cpu& c, uint32_t r) { c.SR = (c.SR & ~(SR_N | SR_Z)) | NzBits(r); }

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
