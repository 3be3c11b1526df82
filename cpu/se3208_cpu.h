#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cpu/code_cache.h"
#include "cpu/cpu_debug_hook.h"
#include "cpu/decoded_op.h"

class AddressSpace;
class StateVisitor;

// SR bits.
inline constexpr uint32_t SR_V = 0x10;      // signed overflow
inline constexpr uint32_t SR_N = 0x20;      // negative
inline constexpr uint32_t SR_Z = 0x40;      // zero
inline constexpr uint32_t SR_CY = 0x80;     // carry, borrow, last bit shifted out
inline constexpr uint32_t SR_BIT9 = 0x200;  // cleared by interrupt entry and TRAP
inline constexpr uint32_t SR_E = 0x800;     // ER holds a pending extension
inline constexpr uint32_t SR_VEC = 0x1000;  // one vector per interrupt number
inline constexpr uint32_t SR_I = 0x2000;    // interrupts and traps enabled

constexpr uint32_t SE3208_STATE_SIZE = 56;

// The SE3208 processor, on the address space it is made with (the board's). The first 14
// words (R0-R7, PC, SR, SP, ER, reserved0, reserved1) are the 56-byte state block saved in
// state files; a 4-bit register number n selects word n. Numbers 14 and 15 select the two
// scratch words that follow the state block: they read what was last written to them, are
// cleared by Reset and by a state file's load, and only snapshots keep them, so code using
// them cannot reach stopRequest or anything outside the object.
//
// Run executes code on direct pages as decoded blocks (see CodeCache), each decoded once and
// used again while memory holds the same bytes; code on handler pages, and what is left of a
// budget too small for the next block, runs one instruction at a time, fetched through the
// read table as it stands. Both give the same result instruction for instruction. While a
// debugger looks at every instruction (debugChecks), everything runs one at a time through it.
class Se3208Cpu {
public:
    uint32_t R[8] = {};
    uint32_t PC = 0;
    uint32_t SR = 0;
    uint32_t SP = 0;
    uint32_t ER = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t scratch[2] = {};
    uint8_t stopRequest = 0;
    // Every instruction on its own, as on handler pages: the reference the tests hold the
    // decoded blocks to.
    bool stepEachInstruction = false;
    // The debugger attached, if any, told of interrupt entries; with debugChecks it is asked
    // before and after every instruction (breakpoints, watchpoints, stepping, trace).
    CpuDebugHook* debug = nullptr;
    bool debugChecks = false;
    // What was left of the budget of the last Run when the debugger held the processor in
    // it: where the board goes on from once it is let go.
    uint32_t heldBudget = 0;
    // Instructions run so far (not machine state): where a debugger steps back to is counted
    // in them.
    uint64_t retired = 0;
    AddressSpace* space;
    // The decoded blocks (made by the first Run that decodes one) and the code pages that
    // the direct stores look out for.
    std::unique_ptr<CodeCache> code;
    const uint8_t* codePages = CodeCache::NO_CODE_PAGES;  // code's, once it is made
    uint64_t codeEpoch = 0;                               // moves on whenever code may have been written

    explicit Se3208Cpu(AddressSpace& space);
    Se3208Cpu(const Se3208Cpu&) = delete;
    Se3208Cpu& operator=(const Se3208Cpu&) = delete;

    void Reset();
    void Run(uint32_t budget);
    void Interrupt(uint32_t vector);
    // A debugger holds the processor: Run executes nothing until it lets go.
    bool Held() const { return debug && debug->Holding(); }
    // The state block (the state file's entry "SE3208", its words little-endian as they lie)
    // and the scratch words, which only snapshots keep.
    void Serialize(StateVisitor& visitor);
    // After a state file's load: the scratch words cleared.
    void StateFileLoaded() { scratch[0] = scratch[1] = 0; }

    // Word n (0-15) of the register file as the 4-bit register fields see it.
    template <unsigned N>
    uint32_t& Word() {
        static_assert(N < 16);
        if constexpr (N < 8)
            return R[N];
        else if constexpr (N == 8)
            return PC;
        else if constexpr (N == 9)
            return SR;
        else if constexpr (N == 10)
            return SP;
        else if constexpr (N == 11)
            return ER;
        else if constexpr (N == 12)
            return reserved0;
        else if constexpr (N == 13)
            return reserved1;
        else
            return scratch[N - 14];
    }
    uint32_t& Word(unsigned n);
    uint32_t Word(unsigned n) const { return const_cast<Se3208Cpu*>(this)->Word(n); }

private:
    uint32_t RunOneByOne(uint32_t budget, bool whileFetched);
    uint32_t RunBlocks(uint32_t budget);
    void RunChecked(uint32_t budget);
};

static_assert(offsetof(Se3208Cpu, R) == 0 && offsetof(Se3208Cpu, PC) == 32 && offsetof(Se3208Cpu, SR) == 36 &&
                  offsetof(Se3208Cpu, SP) == 40 && offsetof(Se3208Cpu, ER) == 44 &&
                  offsetof(Se3208Cpu, reserved1) == 52,
              "the state block is the first 56 bytes, in save-state order");

// What every opcode decodes to. The table depends on nothing but the opcode, so one table
// serves every processor in the process: BuildDispatchTable fills it the first time and
// leaves it alone afterwards (each processor's constructor calls it).
extern OpcodeEntry dispatchTable[65536];

OpcodeEntry DecodeEntry(uint16_t opcode);
InstructionHandler Decode(uint16_t opcode);  // the handler of the instruction alone
void BuildDispatchTable();
