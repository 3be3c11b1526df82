// Loads and stores with a register or SP base, PUSH and POP, and ADDSP.
#include <cstring>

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

// The device path, out of line, so that the direct path keeps no registers across a call.
template <unsigned OP>
[[gnu::noinline]] void AccessThroughHandler(uint32_t address, uint32_t* reg) {
    Access<OP>(address, *reg);
}

template <unsigned OP>
inline void AccessFast(uint32_t address, uint32_t& reg) {
    constexpr bool store = OP == MEM_STB || OP == MEM_STH || OP == MEM_STW;
    uint8_t* const base = store ? writePages[address >> 16].directBase : readPages[address >> 16].directBase;
    if (__builtin_expect(base == nullptr, 0)) return AccessThroughHandler<OP>(address, &reg);
    uint8_t* const host = base + (address & 0xFFFF);
    if constexpr (OP == MEM_LDB) reg = SignExtend(*host, 8);
    if constexpr (OP == MEM_LDBU) reg = *host;
    if constexpr (OP == MEM_STB) *host = uint8_t(reg);
    if constexpr (OP == MEM_LDH || OP == MEM_LDHU) {
        uint16_t v;
        std::memcpy(&v, host, 2);
        reg = OP == MEM_LDH ? SignExtend(v, 16) : v;
    }
    if constexpr (OP == MEM_STH) {
        const uint16_t v = uint16_t(reg);
        std::memcpy(host, &v, 2);
    }
    if constexpr (OP == MEM_LDW) std::memcpy(&reg, host, 4);
    if constexpr (OP == MEM_STW) std::memcpy(host, &reg, 4);
}

// 00 ooo ddd bbb iiiii. A base field of 0 is the value 0: absolute addressing.
template <unsigned OP>
void LoadStoreRegister(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t b = (op >> 5) & 7;
    const uint32_t address = (b ? c.R[b] : 0) + TakeScaledOffset<SizeOf(OP)>(c, op & 0x1F);
    AccessFast<OP>(address, c.R[(op >> 8) & 7]);
}

// 1000 s ddd iiiiiiii: word load or store at SP + off * 4.
template <unsigned OP>
void LoadStoreStackWord(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t address = c.SP + TakeScaledOffset<4>(c, op & 0xFF);
    AccessFast<OP>(address, c.R[(op >> 8) & 7]);
}

// 111001 ooo rrr iiii: byte and halfword loads and stores at SP + off * size.
template <unsigned OP>
void LoadStoreStackSmall(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t address = c.SP + TakeScaledOffset<SizeOf(OP)>(c, op & 0xF);
    AccessFast<OP>(address, c.R[(op >> 4) & 7]);
}

// Highest list bit first: PC (the PUSH's own address), SR, ER, R7 ... R0, each one
// SP -= 4 and a word write. The generic form, one access at a time through the tables.
[[gnu::noinline]] void PushThroughTables(Se3208Cpu& c, uint32_t list) {
    if (list & 0x400) Push(c, c.PC);
    if (list & 0x200) Push(c, c.SR);
    if (list & 0x100) Push(c, c.ER);
    for (uint32_t regs = list & 0xFF; regs; regs &= ~(0x80000000u >> __builtin_clz(regs)))
        Push(c, c.R[31 - __builtin_clz(regs)]);
}

// Lowest list bit first; a popped PC resumes at the popped address.
[[gnu::noinline]] void PopThroughTables(Se3208Cpu& c, uint32_t list) {
    for (uint32_t regs = list & 0xFF; regs; regs &= regs - 1) c.R[__builtin_ctz(regs)] = Pop(c);
    if (list & 0x100) c.ER = Pop(c);
    if (list & 0x200) c.SR = Pop(c);
    if (list & 0x400) c.PC = Pop(c) - 2;
}

// The words of a list in stack order, lowest address first: R0 ... R7, ER, SR, PC.
inline uint32_t& ListWord(Se3208Cpu& c, unsigned bit) {
    return bit < 8 ? c.R[bit] : bit == 8 ? c.ER : bit == 9 ? c.SR : c.PC;
}

// Bits set in an 11-bit list (no POPCNT instruction is assumed of the host).
constexpr uint32_t ListLength(uint32_t x) {
    x = x - ((x >> 1) & 0x555);
    x = (x & 0x333) + ((x >> 2) & 0x333);
    x = (x + (x >> 4)) & 0x70F;
    return (x + (x >> 8)) & 0x1F;
}
static_assert(ListLength(0x7FF) == 11 && ListLength(0x603) == 4 && ListLength(0) == 0 && ListLength(0x400) == 1);

// When the whole frame lies in one direct page the words go straight to host memory:
// the same bytes as one access at a time, without the per-word lookups.
void PushList(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t list = op & 0x7FF;
    const uint32_t low = c.SP - 4 * ListLength(list);
    uint8_t* host = DirectWrite(low);
    if (!host || (low >> 16) != ((c.SP - 1) >> 16)) return PushThroughTables(c, list);
    for (uint32_t bits = list; bits; bits &= bits - 1, host += 4)
        std::memcpy(host, &ListWord(c, __builtin_ctz(bits)), 4);
    c.SP = low;
}

void PopList(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    const uint32_t list = op & 0x7FF;
    const uint32_t high = c.SP + 4 * ListLength(list);
    const uint8_t* host = DirectRead(c.SP);
    if (!host || (c.SP >> 16) != ((high - 1) >> 16)) return PopThroughTables(c, list);
    for (uint32_t bits = list; bits; bits &= bits - 1, host += 4)
        std::memcpy(&ListWord(c, __builtin_ctz(bits)), host, 4);
    c.SP = high;
    if (list & 0x400) c.PC -= 2;
}

// The common return: POP with PC alone.
[[gnu::noinline]] void PopPcThroughHandler(Se3208Cpu& c) { c.PC = Pop(c) - 2; }

void PopPc(uint16_t) {
    Se3208Cpu& c = *currentCpu;
    const uint8_t* host = DirectRead(c.SP);
    if (!host) return PopPcThroughHandler(c);
    uint32_t target;
    std::memcpy(&target, host, 4);
    c.SP += 4;
    c.PC = target - 2;
}

void AddSp(uint16_t op) {
    Se3208Cpu& c = *currentCpu;
    c.SP += TakeStackAdjust(c, op & 0xFF);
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
