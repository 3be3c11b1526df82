// Loads and stores with a register or SP base, PUSH and POP, and ADDSP.
#include <bit>
#include <cstring>
#include <utility>

#include "cpu/se3208_internal.h"

namespace se3208 {
namespace {

enum MemOp : unsigned { MEM_LDB, MEM_LDH, MEM_LDW, MEM_LDBU, MEM_STB, MEM_STH, MEM_STW, MEM_LDHU };

constexpr uint32_t SizeOf(unsigned op) {
    return (op == MEM_LDB || op == MEM_LDBU || op == MEM_STB) ? 1 : (op == MEM_LDW || op == MEM_STW) ? 4 : 2;
}

template <unsigned OP>
inline void Access(AddressSpace& m, uint32_t address, uint32_t& reg) {
    if constexpr (OP == MEM_LDB) reg = SignExtend(m.Read8(address), 8);
    if constexpr (OP == MEM_LDH) reg = SignExtend(m.Read16(address), 16);
    if constexpr (OP == MEM_LDW) reg = m.Read32(address);
    if constexpr (OP == MEM_LDBU) reg = m.Read8(address);
    if constexpr (OP == MEM_LDHU) reg = m.Read16(address);
    if constexpr (OP == MEM_STB) m.Write8(address, uint8_t(reg));
    if constexpr (OP == MEM_STH) m.Write16(address, uint16_t(reg));
    if constexpr (OP == MEM_STW) m.Write32(address, reg);
}

// The device path, out of line, so that the direct path keeps no registers across a call.
template <unsigned OP>
[[gnu::noinline]] const DecodedOp* AccessThroughHandler(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                        uint32_t address, uint32_t* reg) {
    return ThroughTables(c, op, sr, [&] { Access<OP>(*c.space, address, *reg); });
}

// The access, then the next op.
template <unsigned OP>
[[gnu::always_inline]] inline const DecodedOp* AccessFast(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                          uint32_t address, uint32_t& reg) {
    constexpr bool store = OP == MEM_STB || OP == MEM_STH || OP == MEM_STW;
    AddressSpace* const m = c.space;
    const uintptr_t offset = store ? m->write.directOffset[address >> 16] : m->read.directOffset[address >> 16];
    if (__builtin_expect(offset == 0, 0)) return AccessThroughHandler<OP>(c, op, sr, address, &reg);
    uint8_t* const host = reinterpret_cast<uint8_t*>(offset + address);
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
    if constexpr (store)
        if (__builtin_expect(MayWriteCode(c, host), 0))
            return AfterStoreIntoCode(c, op, sr, host, SizeOf(OP));
    return Next(c, op, sr);
}

// 00 ooo ddd bbb iiiii. A base field of 0 is the value 0: absolute addressing.
// One handler per operation and pair of register fields, which are then constants, alone and
// with EXT prefixes (P).
template <unsigned OP, unsigned D, unsigned B, bool P>
const DecodedOp* LoadStoreRegister(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t base = B ? c.R[B] : 0;
    const uint32_t offset = TakeOperand<ScaledOffset(SizeOf(OP)), P>(c, op, sr);
    return AccessFast<OP>(c, op, sr, base + offset, c.R[D]);
}

// The handlers of fields ddd bbb (bits 10-5).
template <unsigned OP, unsigned... F>
constexpr OpcodeEntry LoadStoreFor(unsigned fields, std::integer_sequence<unsigned, F...>) {
    constexpr InstructionHandler alone[] = {LoadStoreRegister<OP, (F >> 3), (F & 7), false>...};
    constexpr InstructionHandler prefixed[] = {LoadStoreRegister<OP, (F >> 3), (F & 7), true>...};
    return Straight(alone[fields], prefixed[fields]);
}

// 1000 s ddd iiiiiiii: word load or store at SP + off * 4; one handler per register.
template <unsigned OP, unsigned D, bool P>
const DecodedOp* LoadStoreStackWord(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t offset = TakeOperand<ScaledOffset(4), P>(c, op, sr);
    return AccessFast<OP>(c, op, sr, c.SP + offset, c.R[D]);
}

// 111001 ooo rrr iiii: byte and halfword loads and stores at SP + off * size.
template <unsigned OP, unsigned R, bool P>
const DecodedOp* LoadStoreStackSmall(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t offset = TakeOperand<ScaledOffset(SizeOf(OP)), P>(c, op, sr);
    return AccessFast<OP>(c, op, sr, c.SP + offset, c.R[R]);
}

template <unsigned OP, unsigned... R>
constexpr OpcodeEntry StackWordFor(unsigned r, std::integer_sequence<unsigned, R...>) {
    constexpr InstructionHandler alone[] = {LoadStoreStackWord<OP, R, false>...};
    constexpr InstructionHandler prefixed[] = {LoadStoreStackWord<OP, R, true>...};
    return Straight(alone[r], prefixed[r]);
}

template <unsigned OP, unsigned... R>
constexpr OpcodeEntry StackSmallFor(unsigned r, std::integer_sequence<unsigned, R...>) {
    constexpr InstructionHandler alone[] = {LoadStoreStackSmall<OP, R, false>...};
    constexpr InstructionHandler prefixed[] = {LoadStoreStackSmall<OP, R, true>...};
    return Straight(alone[r], prefixed[r]);
}

// Highest list bit first: PC (the PUSH's own address), SR, ER, R7 ... R0, each one
// SP -= 4 and a word write. The generic form, one access at a time through the tables.
void PushThroughTables(Se3208Cpu& c, uint32_t list) {
    if (list & 0x400) Push(c, c.PC);
    if (list & 0x200) Push(c, c.SR);
    if (list & 0x100) Push(c, c.ER);
    for (uint32_t regs = list & 0xFF; regs; regs &= ~(0x80000000u >> __builtin_clz(regs)))
        Push(c, c.R[31 - __builtin_clz(regs)]);
}

// Lowest list bit first; a popped PC resumes at the popped address.
void PopThroughTables(Se3208Cpu& c, uint32_t list) {
    for (uint32_t regs = list & 0xFF; regs; regs &= regs - 1) c.R[__builtin_ctz(regs)] = Pop(c);
    if (list & 0x100) c.ER = Pop(c);
    if (list & 0x200) c.SR = Pop(c);
    if (list & 0x400) c.PC = Pop(c) - 2;
}

// A frame that is not in one direct page goes word by word, and may have reached devices.
[[gnu::noinline]] const DecodedOp* PushOutOfLine(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                 uint32_t list) {
    return ThroughTables(c, op, sr, [&] { PushThroughTables(c, list); });
}
[[gnu::noinline]] const DecodedOp* PopOutOfLine(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                uint32_t list) {
    return ThroughTables(c, op, sr, [&] { PopThroughTables(c, list); });
}

// The words of a list in stack order, lowest address first: R0 ... R7, ER, SR, PC.
inline uint32_t& ListWord(Se3208Cpu& c, unsigned bit) {
    return bit < 8 ? c.R[bit] : bit == 8 ? c.ER : bit == 9 ? c.SR : c.PC;
}

// When the whole frame lies in one direct page the words go straight to host memory: the
// same bytes as one access at a time, without the per-word lookups. The host location of
// the frame's lowest word is offset + low.
inline bool DirectFrame(uintptr_t offset, uint32_t low, uint32_t high) {
    return __builtin_expect(offset != 0 && (low >> 16) == ((high - 1) >> 16), 1);
}

// Any list without PC, word by word; SR among them is the processor's.
const DecodedOp* PushAny(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t list = op->opcode & 0x7FF;
    const uint32_t bytes = 4 * std::popcount(list);
    const uint32_t low = c.SP - bytes;
    const uintptr_t offset = c.space->write.directOffset[low >> 16];
    if (!DirectFrame(offset, low, c.SP)) return PushOutOfLine(c, op, sr, list);
    c.SR = sr;
    uint8_t* const frame = reinterpret_cast<uint8_t*>(offset + low);
    uint8_t* host = frame;
    for (uint32_t bits = list; bits; bits &= bits - 1, host += 4)
        std::memcpy(host, &ListWord(c, std::countr_zero(bits)), 4);
    c.SP = low;
    if (__builtin_expect(MayWriteCode(c, frame), 0)) return AfterStoreIntoCode(c, op, sr, frame, bytes);
    return Next(c, op, sr);
}

// A list with PC pushes the PUSH's own address, so it runs there.
const DecodedOp* PushWithPc(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return ThroughTables(c, op, sr, [&] { PushThroughTables(c, op->opcode & 0x7FF); });
}

// A popped SR goes into the processor's, and on from there.
const DecodedOp* PopAny(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    const uint32_t list = op->opcode & 0x7FF;
    const uint32_t high = c.SP + 4 * std::popcount(list);
    const uintptr_t offset = c.space->read.directOffset[c.SP >> 16];
    if (!DirectFrame(offset, c.SP, high)) return PopOutOfLine(c, op, sr, list);
    c.SR = sr;
    const uint8_t* host = reinterpret_cast<const uint8_t*>(offset + c.SP);
    for (uint32_t bits = list; bits; bits &= bits - 1, host += 4)
        std::memcpy(&ListWord(c, std::countr_zero(bits)), host, 4);
    c.SP = high;
    if (list & 0x400) return op;  // PC holds the popped address
    return Next(c, op, c.SR);
}

// The common lists have handlers of their own, the words and their places fixed: every
// set of R0-R7 alone, and for POP also with PC (the return) and SR with PC (the return
// from an interrupt).
template <uint32_t LIST, unsigned BIT>
constexpr uint32_t Slot = 4 * uint32_t(std::popcount(LIST & ((1u << BIT) - 1)));

template <uint32_t LIST>
const DecodedOp* PushFixed(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    static_assert((LIST & 0x700) == 0);
    constexpr uint32_t bytes = 4 * std::popcount(LIST);
    const uint32_t low = c.SP - bytes;
    const uintptr_t offset = c.space->write.directOffset[low >> 16];
    if (!DirectFrame(offset, low, c.SP)) return PushOutOfLine(c, op, sr, LIST);
    uint8_t* host = reinterpret_cast<uint8_t*>(offset + low);
    [&]<unsigned... BIT>(std::integer_sequence<unsigned, BIT...>) {
        ((LIST >> BIT & 1 ? (void)std::memcpy(host + Slot<LIST, BIT>, &ListWord(c, BIT), 4) : (void)0), ...);
    }(std::make_integer_sequence<unsigned, 11>());
    c.SP = low;
    if (__builtin_expect(MayWriteCode(c, host), 0)) return AfterStoreIntoCode(c, op, sr, host, bytes);
    return Next(c, op, sr);
}

// Every list here without SR, or with SR and PC, which leaves.
template <uint32_t LIST>
const DecodedOp* PopFixed(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    static_assert((LIST & 0x100) == 0 && ((LIST & 0x200) == 0 || (LIST & 0x400) != 0));
    const uint32_t high = c.SP + 4 * std::popcount(LIST);
    const uintptr_t offset = c.space->read.directOffset[c.SP >> 16];
    if (!DirectFrame(offset, c.SP, high)) return PopOutOfLine(c, op, sr, LIST);
    if constexpr ((LIST & 0x400) != 0) c.SR = sr;  // leaving, unless a popped SR replaces it
    const uint8_t* host = reinterpret_cast<const uint8_t*>(offset + c.SP);
    [&]<unsigned... BIT>(std::integer_sequence<unsigned, BIT...>) {
        ((LIST >> BIT & 1 ? (void)std::memcpy(&ListWord(c, BIT), host + Slot<LIST, BIT>, 4) : (void)0), ...);
    }(std::make_integer_sequence<unsigned, 11>());
    c.SP = high;
    if constexpr ((LIST & 0x400) != 0) return op;  // PC holds the popped address
    return Next(c, op, sr);
}

template <uint32_t HIGH, uint32_t... REGS>
constexpr InstructionHandler PushFixedTable(uint32_t regs, std::integer_sequence<uint32_t, REGS...>) {
    constexpr InstructionHandler table[] = {PushFixed<HIGH | REGS>...};
    return table[regs];
}
template <uint32_t HIGH, uint32_t... REGS>
constexpr InstructionHandler PopFixedTable(uint32_t regs, std::integer_sequence<uint32_t, REGS...>) {
    constexpr InstructionHandler table[] = {PopFixed<HIGH | REGS>...};
    return table[regs];
}

template <bool P>
const DecodedOp* AddSp(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    c.SP += TakeOperand<STACK_ADJUST, P>(c, op, sr);
    return Next(c, op, sr);
}

}  // namespace

OpcodeEntry DecodeLoadStore(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 64>();
    const unsigned fields = (op >> 5) & 63;  // ddd bbb
    switch (MemoryOperation(form.operation)) {
    case MemoryOperation::Ldb: return LoadStoreFor<MEM_LDB>(fields, all);
    case MemoryOperation::Ldh: return LoadStoreFor<MEM_LDH>(fields, all);
    case MemoryOperation::Ldw: return LoadStoreFor<MEM_LDW>(fields, all);
    case MemoryOperation::Ldbu: return LoadStoreFor<MEM_LDBU>(fields, all);
    case MemoryOperation::Stb: return LoadStoreFor<MEM_STB>(fields, all);
    case MemoryOperation::Sth: return LoadStoreFor<MEM_STH>(fields, all);
    case MemoryOperation::Stw: return LoadStoreFor<MEM_STW>(fields, all);
    case MemoryOperation::Ldhu: return LoadStoreFor<MEM_LDHU>(fields, all);
    }
    return Straight(NoOperation);
}

OpcodeEntry DecodeStackWord(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 8>();
    const unsigned d = (op >> 8) & 7;
    return MemoryOperation(form.operation) == MemoryOperation::Stw ? StackWordFor<MEM_STW>(d, all)
                                                                   : StackWordFor<MEM_LDW>(d, all);
}

OpcodeEntry DecodeStackByteHalf(const InstructionForm& form, uint16_t op) {
    constexpr auto all = std::make_integer_sequence<unsigned, 8>();
    const unsigned r = (op >> 4) & 7;
    switch (MemoryOperation(form.operation)) {
    case MemoryOperation::Ldb: return StackSmallFor<MEM_LDB>(r, all);
    case MemoryOperation::Ldh: return StackSmallFor<MEM_LDH>(r, all);
    case MemoryOperation::Ldbu: return StackSmallFor<MEM_LDBU>(r, all);
    case MemoryOperation::Stb: return StackSmallFor<MEM_STB>(r, all);
    case MemoryOperation::Sth: return StackSmallFor<MEM_STH>(r, all);
    case MemoryOperation::Ldhu: return StackSmallFor<MEM_LDHU>(r, all);
    default: return Straight(NoOperation);  // words have their own form
    }
}

// An empty list does nothing.
OpcodeEntry DecodePush(const InstructionForm&, uint16_t op) {
    const uint32_t list = op & 0x7FF;
    if (list == 0) return Straight(NoOperation);
    if (list & 0x400) return {PushWithPc, nullptr, 0, Flow::Ends, {}};
    return Straight(list < 0x100 ? PushFixedTable<0>(list, std::make_integer_sequence<uint32_t, 256>())
                                 : PushAny);
}

// A list with PC is a return.
OpcodeEntry DecodePop(const InstructionForm&, uint16_t op) {
    const uint32_t list = op & 0x7FF, regs = op & 0xFF;
    constexpr auto all = std::make_integer_sequence<uint32_t, 256>();
    if (list == 0) return Straight(NoOperation);
    if (list < 0x100) return Straight(PopFixedTable<0>(regs, all));
    const Flow flow = (list & 0x400) ? Flow::Ends : Flow::Continues;
    if ((list & 0x700) == 0x400) return {PopFixedTable<0x400>(regs, all), nullptr, 0, flow, {}};
    if (list == 0x600) return {PopFixed<0x600>, nullptr, 0, flow, {}};
    return {PopAny, nullptr, 0, flow, {}};
}

OpcodeEntry DecodeAddSp(const InstructionForm&, uint16_t) { return Straight(AddSp<false>, AddSp<true>); }

}  // namespace se3208
