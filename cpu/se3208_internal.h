#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/address_space.h"
#include "cpu/code_cache.h"
#include "cpu/decoded_op.h"
#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

// Shared pieces of the instruction handlers: handing over inside a decoded block, operand
// forms of the extension register, the flag rules and the stack frames. Every handler is
// handed the processor it runs on and its decoded op, and reaches memory through the
// processor's address space.
namespace se3208 {

constexpr uint32_t FLAGS_ARITH = SR_V | SR_N | SR_Z | SR_CY;

inline uint32_t SignExtend(uint32_t value, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

inline uint32_t NzBits(uint32_t r) { return ((r >> 26) & SR_N) | (r == 0 ? SR_Z : 0); }

// Handing over inside a block. While a block runs, PC holds the address of its first
// instruction; an op finds its own address from the instructions done. SR is handed from op
// to op in a register (sr), so flag-setting instructions that follow each other do not wait
// for each other through memory; the processor's SR is written where the block is left, and
// wherever code outside the ops may look at it. Every handler ends with one of these: Next
// goes on with the next op (a tail call: a jump), the others leave the block with PC where
// execution goes on.
inline const DecodedOp* Next(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    return op[1].handler(c, op + 1, sr);
}

inline const DecodedOp* Leave(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) {
    c.SR = sr;
    c.PC += 2u * op->done;
    return op;
}

inline const DecodedOp* JumpTo(Se3208Cpu& c, const DecodedOp* op, uint32_t sr, uint32_t target) {
    c.SR = sr;
    c.PC = target;
    return op;
}

// The address of the op's instruction (after its prefixes).
inline uint32_t OwnAddress(const Se3208Cpu& c, const DecodedOp* op) { return c.PC + 2u * (op->done - 1u); }

// Runs body on the processor's own SR and with PC at the instruction's own address, as the
// instruction set describes it (a transfer leaves its target - 2), and leaves the block
// after it: for the instructions that read or write PC as a register.
template <typename Body>
inline const DecodedOp* AtOwnAddress(Se3208Cpu& c, const DecodedOp* op, uint32_t sr, Body body) {
    c.SR = sr;
    c.PC = OwnAddress(c, op);
    body();
    c.PC += 2;
    return op;
}

// The same for the accesses that go through the page tables rather than a fast path below:
// a device handler sees PC as the address of the instruction and may have changed anything
// (stopRequest, code ahead or elsewhere), and a direct page may have been written without
// the fast paths' look at the code pages; so the block is left, and every block is held to
// memory again before it next runs.
template <typename Body>
inline const DecodedOp* ThroughTables(Se3208Cpu& c, const DecodedOp* op, uint32_t sr, Body body) {
    ++c.codeEpoch;
    return AtOwnAddress(c, op, sr, body);
}

// The direct stores of the fast paths look up the code page of the host address they write
// (see CodeCache::CODE_PAGE_BITS); most pages hold no decoded code.
inline bool MayWriteCode(const Se3208Cpu& c, const void* host) {
    return c.codePages[(reinterpret_cast<uintptr_t>(host) >> CodeCache::CODE_PAGE_BITS) &
                       CodeCache::CODE_PAGE_MASK];
}

// After a direct store of n bytes at host into a code page: blocks are held to memory again
// before they next run, and a store into the running block leaves it after the instruction,
// so the code ahead runs as written. The running block is the one decoded at PC. (One
// instruction run on its own may find an older block there; leaving its one-op block is what
// it does anyway.)
[[gnu::noinline]] inline const DecodedOp* AfterStoreIntoCode(Se3208Cpu& c, const DecodedOp* op, uint32_t sr,
                                                             const uint8_t* host, uint32_t n) {
    ++c.codeEpoch;
    const uintptr_t start = c.space->read.directOffset[c.PC >> 16] + c.PC;
    const uintptr_t bytes = c.code ? 2 * c.code->CountAt(c.PC) : 0;
    if (reinterpret_cast<uintptr_t>(host) + (n - 1) - start < bytes + (n - 1)) return Leave(c, op, sr);
    return Next(c, op, sr);
}

// The operand forms of the extension register. With E set, EXT has replaced the bits of an
// operand above the form's low erShift bits; the bits below are the field's, which the
// operand with E clear has too (checked below for every form).
constexpr bool LowBitsAreTheFields() {
    for (const InstructionForm& f : kInstructionForms)
        if (f.immediate.erShift && f.immediate.signBits && f.immediate.erShift > f.immediate.signBits)
            return false;
    return true;
}
static_assert(LowBitsAreTheFields());

constexpr uint32_t ExtendedOperand(ImmediateForm f, uint32_t plain, uint32_t er) {
    return (er << f.erShift) | (plain & ((1u << f.erShift) - 1));
}

// ER after the op's EXT prefixes when E was already set before them: each shifts the
// pending bits up by its field.
inline uint32_t ErAfterPrefixes(uint32_t er, const DecodedOp* op) {
    const uint32_t shift = EXT_FIELD_BITS * op->prefixes;
    return shift >= 32 ? op->er : (er << shift) | (op->er & ((1u << shift) - 1));
}

// The op's operand with its extension consumed. PREFIXED: the op carries its EXT prefixes
// (they set ER, E is clear after the op as before it). Only when E was set before the op does
// anything but a load of the precomputed operand happen.
template <ImmediateForm F, bool PREFIXED>
inline uint32_t TakeExtendedOperand(Se3208Cpu& c, const DecodedOp* op, uint32_t& sr) {
    if constexpr (PREFIXED) c.ER = ErAfterPrefixes(c.ER, op);
    sr &= ~SR_E;
    return ExtendedOperand(F, op->operand, c.ER);
}

template <ImmediateForm F, bool PREFIXED>
inline uint32_t TakeOperand(Se3208Cpu& c, const DecodedOp* op, uint32_t& sr) {
    if (__builtin_expect(sr & SR_E, 0)) return TakeExtendedOperand<F, PREFIXED>(c, op, sr);
    if constexpr (PREFIXED) c.ER = op->er;
    return op->operand;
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

inline uint32_t AddWithFlags(uint32_t& sr, uint32_t a, uint32_t b, uint32_t cin) {
    uint32_t f;
    if (cin)
        asm("stc\n\tadcl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    else
        asm("addl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    sr = (sr & ~FLAGS_ARITH) | kHostFlags.bits[uint8_t(f)];
    return a;
}

inline uint32_t SubWithFlags(uint32_t& sr, uint32_t a, uint32_t b, uint32_t bin) {
    uint32_t f;
    if (bin)
        asm("stc\n\tsbbl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    else
        asm("subl %[b], %[a]" VELKOR_FLAGS_TAIL : [a] "+r"(a), "=a"(f) : [b] "r"(b) : "cc");
    sr = (sr & ~FLAGS_ARITH) | kHostFlags.bits[uint8_t(f)];
    return a;
}
#undef VELKOR_FLAGS_TAIL
#else
inline uint32_t AddWithFlags(uint32_t& sr, uint32_t a, uint32_t b, uint32_t cin) {
    const uint64_t wide = uint64_t(a) + b + cin;
    const uint32_t r = uint32_t(wide);
    const uint32_t v = (((a ^ r) & (b ^ r)) >> 31) << 4;
    const uint32_t cy = uint32_t(wide >> 32) << 7;
    sr = (sr & ~FLAGS_ARITH) | NzBits(r) | cy | v;
    return r;
}

inline uint32_t SubWithFlags(uint32_t& sr, uint32_t a, uint32_t b, uint32_t bin) {
    const uint32_t r = a - b - bin;
    const uint32_t v = (((a ^ b) & (a ^ r)) >> 31) << 4;
    const uint32_t cy = (uint64_t(a) < uint64_t(b) + bin) ? SR_CY : 0;
    sr = (sr & ~FLAGS_ARITH) | NzBits(r) | cy | v;
    return r;
}
#endif

inline void SetLogicFlags(uint32_t& sr, uint32_t r) { sr = (sr & ~(SR_N | SR_Z)) | NzBits(r); }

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

const DecodedOp* NoOperation(Se3208Cpu& cpu, const DecodedOp* op, uint32_t sr);
// Leaves the block at its end: the op after the last one.
const DecodedOp* EndOfBlock(Se3208Cpu& cpu, const DecodedOp* op, uint32_t sr);

// The decoded op of an opcode at an address, done instructions into its block.
inline void PlaceOp(DecodedOp& op, const OpcodeEntry& entry, uint16_t opcode, uint32_t address,
                    uint8_t done) {
    op.handler = entry.handler;
    op.operand = HasTarget(entry.flow) ? address + 2 + entry.operand : entry.operand;
    op.er = 0;
    op.opcode = opcode;
    op.done = done;
    op.prefixes = 0;
}

// The same for an instruction whose EXT prefixes are folded into it: ER after them (with E
// clear before them) and how many there are.
inline void PlacePrefixedOp(DecodedOp& op, const OpcodeEntry& entry, uint16_t opcode, uint32_t address,
                            uint8_t done, uint32_t er, uint8_t prefixes) {
    const uint32_t operand = ExtendedOperand(entry.immediate, entry.operand, er);
    op.handler = entry.prefixed;
    op.operand = HasTarget(entry.flow) ? address + 2 + operand : operand;
    op.er = er;
    op.opcode = opcode;
    op.done = done;
    op.prefixes = prefixes;
}

// Handler lookup by family, used by the decoder. Each gives the handlers of one opcode of a
// form of its family (the form says which instruction of the family it is) and how it leaves
// the straight line; the decoder adds the operand. The handlers are specialised on some of
// the opcode's fields, which each family picks as its handlers read them.
OpcodeEntry DecodeLoadStore(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeStackWord(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeStackByteHalf(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodePush(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodePop(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeAddSp(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeImmediateAlu(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeImmediateCompare(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeRegisterAlu(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeRegisterCompare(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeMovi(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeExt(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeSext(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeShiftImmediate(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeShiftRegister(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeMul(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeBranch(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeCall(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeJmp(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeCallr(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeSetf(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeClrf(const InstructionForm& form, uint16_t opcode);
OpcodeEntry DecodeTrap(const InstructionForm& form, uint16_t opcode);

// The entry of handlers that go on with the next instruction, alone or also with prefixes.
constexpr OpcodeEntry Straight(InstructionHandler handler, InstructionHandler prefixed = nullptr) {
    return {handler, prefixed, 0, Flow::Continues, {}};
}

}  // namespace se3208
