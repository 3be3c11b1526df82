// Loads and stores with a register or SP base, PUSH and POP, and ADDSP.
#include "cpu/se3208_internal.h"

namespace se3208 {
namespace {

enum MemOp : unsigned { MEM_LDB, MEM_LDH, MEM_LDW, MEM_LDBU, MEM_STB, MEM_STH, MEM_STW, MEM_LDHU };

constexpr uint32_t SizeOf(unsigned op) {
    return (op == MEM_LDB || op == MEM_LDBU || op == MEM_STB) ? 1 : (op == MEM_LDW || op == MEM_STW) ? 4 : 2;
}

template <unsigned OP>
inline void Access(uint32_t address, uint32_t& reg) {
    if constexpr (OP == MEM_LDB) reg = SignExtend(Read8(address), 8);
    if constexpr (OP == MEM_LDH) reg = SignExtend(Read16(address), 16);
    if constexpr (OP == MEM_LDW) reg = Read32(address);
    if constexpr (OP == MEM_LDBU) reg = Read8(address);
    if constexpr (OP == MEM_LDHU) reg = Read16(address);
    if constexpr (OP == MEM_STB) Write8(address, uint8_t(reg));
    if constexpr (OP == MEM_STH) Write16(address, uint16_t(reg));
    if constexpr (OP == MEM_STW) Write32(address, reg);
}

// 00 ooo ddd bbb iiiii. A base field of 0 is the value 0: absolute addressing.
template <unsigned OP>
void LoadStoreRegister(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t b = (op >> 5) & 7;
    const uint32_t address = (b ? c.R[b] : 0) + ScaledOffset<SizeOf(OP)>(c, op & 0x1F);
    c.SR = ClearE(c.SR);
    Access<OP>(address, c.R[(op >> 8) & 7]);
}

// 1000 s ddd iiiiiiii: word load or store at SP + off * 4.
template <unsigned OP>
void LoadStoreStackWord(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t address = c.SP + ScaledOffset<4>(c, op & 0xFF);
    c.SR = ClearE(c.SR);
    Access<OP>(address, c.R[(op >> 8) & 7]);
}

// 111001 ooo rrr iiii: byte and halfword loads and stores at SP + off * size.
template <unsigned OP>
void LoadStoreStackSmall(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t address = c.SP + ScaledOffset<SizeOf(OP)>(c, op & 0xF);
    c.SR = ClearE(c.SR);
    Access<OP>(address, c.R[(op >> 4) & 7]);
}

// Highest list bit first: PC (the PUSH's own address), SR, ER, R7 ... R0.
void PushList(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    if (op & 0x400) Push(c, c.PC);
    if (op & 0x200) Push(c, c.SR);
    if (op & 0x100) Push(c, c.ER);
    for (int r = 7; r >= 0; --r)
        if (op & (1u << r)) Push(c, c.R[r]);
}

// Lowest list bit first; a popped PC resumes at the popped address.
void PopList(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    for (int r = 0; r < 8; ++r)
        if (op & (1u << r)) c.R[r] = Pop(c);
    if (op & 0x100) c.ER = Pop(c);
    if (op & 0x200) c.SR = Pop(c);
    if (op & 0x400) c.PC = Pop(c) - 2;
}

// The common return: POP with PC alone.
void PopPc(uint16_t) {
    Se3208Cpu& c = *currentCpu;
    c.PC = Pop(c) - 2;
}

void AddSp(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    c.SP += StackAdjust(c, op & 0xFF);
    c.SR = ClearE(c.SR);
}

}  // namespace

InstructionHandler DecodeLoadStore(uint16_t op) {
    static constexpr InstructionHandler ops[8] = {
        LoadStoreRegister<MEM_LDB>, LoadStoreRegister<MEM_LDH>, LoadStoreRegister<MEM_LDW>,
        LoadStoreRegister<MEM_LDBU>, LoadStoreRegister<MEM_STB>, LoadStoreRegister<MEM_STH>,
        LoadStoreRegister<MEM_STW>, LoadStoreRegister<MEM_LDHU>};
    return ops[(op >> 11) & 7];
}

InstructionHandler DecodeStackLoadStore(uint16_t op) {
    return (op & 0x800) ? LoadStoreStackWord<MEM_STW> : LoadStoreStackWord<MEM_LDW>;
}

InstructionHandler DecodeStackByteHalf(uint16_t op) {
    static constexpr InstructionHandler ops[8] = {
        LoadStoreStackSmall<MEM_LDB>, LoadStoreStackSmall<MEM_LDH>,  NoOperation,
        LoadStoreStackSmall<MEM_LDBU>, LoadStoreStackSmall<MEM_STB>, LoadStoreStackSmall<MEM_STH>,
        NoOperation,                  LoadStoreStackSmall<MEM_LDHU>};
    return ops[(op >> 7) & 7];
}

InstructionHandler DecodePushPop(uint16_t op) {
    if ((op & 0x7FF) == 0) return NoOperation;
    if (op & 0x800) return (op & 0x7FF) == 0x400 ? PopPc : PopList;
    return PushList;
}

InstructionHandler DecodeAddSp(uint16_t) { return AddSp; }

}  // namespace se3208
