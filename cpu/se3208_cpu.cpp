#include "cpu/se3208_cpu.h"

#include <bit>
#include <cstring>

#include "core/state_visitor.h"
#include "cpu/code_cache.h"
#include "cpu/se3208_internal.h"

using namespace se3208;

Se3208Cpu::Se3208Cpu(AddressSpace& s) : space(&s) { BuildDispatchTable(); }

uint32_t& Se3208Cpu::Word(unsigned n) {
    switch (n & 15) {
    case 8:
        return PC;
    case 9:
        return SR;
    case 10:
        return SP;
    case 11:
        return ER;
    case 12:
        return reserved0;
    case 13:
        return reserved1;
    case 14:
        return scratch[0];
    case 15:
        return scratch[1];
    default:
        return R[n & 7];
    }
}

void Se3208Cpu::Reset() {
    std::memset(R, 0, sizeof(R));
    PC = SR = SP = ER = reserved0 = reserved1 = 0;
    scratch[0] = scratch[1] = 0;
    PC = space->Read32(0);
    stopRequest = 0;
}

// The budget goes by whole blocks while it lasts; stopRequest, which only a device handler
// sets, is looked at between blocks, and every access to a device leaves its block after the
// instruction, so a stop takes effect after exactly that instruction. A debugger that looks at
// every instruction takes the processor off the blocks while it does; otherwise nothing of it
// is looked at here.
void Se3208Cpu::Run(uint32_t budget) {
    if (debugChecks) {
        RunChecked(budget);
        return;
    }
    retired += budget - RunBlocks(budget);
}

// Returns the budget left (an idle stop ends the run before its end).
uint32_t Se3208Cpu::RunBlocks(uint32_t budget) {
    if (stepEachInstruction || budget == 1) return RunOneByOne(budget, false);
    if (!code) {
        code = std::make_unique<CodeCache>();
        codePages = code->CodePages();
    }
    ++codeEpoch;                       // the host may have written memory since the last Run
    CodeCache::Block* last = nullptr;  // the block that ran last, if one did
    while (budget != 0 && !stopRequest) {
        CodeCache::Block* block = last ? last->next : nullptr;
        if (!block || block->pc != PC || block->epoch != codeEpoch) {
            const uintptr_t offset = space->read.directOffset[PC >> 16];
            if (offset == 0) {
                // Code on a handler page, whose fetches reach a device.
                budget = RunOneByOne(budget, true);
                ++codeEpoch;
                last = nullptr;
                continue;
            }
            block = &code->Find(PC, reinterpret_cast<const uint8_t*>(offset + PC), codeEpoch);
            if (last) last->next = block;
        }
        // The budget ends inside the block: the rest one by one.
        if (block->count > budget) return RunOneByOne(budget, false);
        budget -= block->ops->handler(*this, block->ops, SR)->done;
        last = block;
    }
    return budget;
}

// Up to budget instructions, each fetched through the read table where PC stands and run as
// a block of one op; with whileFetched, only while PC is on a handler page. Returns the
// budget left.
uint32_t Se3208Cpu::RunOneByOne(uint32_t budget, bool whileFetched) {
    DecodedOp ops[2];
    ops[1] = {EndOfBlock, 0, 0, 0, 1, 0};
    for (; budget != 0 && !stopRequest; --budget) {
        if (whileFetched && space->read.directOffset[PC >> 16] != 0) break;
        const uint16_t opcode = space->Read16(PC);
        PlaceOp(ops[0], dispatchTable[opcode], opcode, PC, 1);
        ops[0].handler(*this, ops, SR);
    }
    return budget;
}

// One instruction at a time as RunOneByOne, with the debugger asked before and after each;
// what is left of the budget where it holds the processor is kept for the board.
void Se3208Cpu::RunChecked(uint32_t budget) {
    heldBudget = budget;
    if (debug->Holding()) return;
    DecodedOp ops[2];
    ops[1] = {EndOfBlock, 0, 0, 0, 1, 0};
    for (; budget != 0 && !stopRequest; --budget) {
        if (debug->BeforeInstruction(*this)) {
            heldBudget = budget;
            return;
        }
        const uint32_t pc = PC;
        const uint16_t opcode = debug->Fetch(*this);
        PlaceOp(ops[0], dispatchTable[opcode], opcode, pc, 1);
        ops[0].handler(*this, ops, SR);
        ++retired;
        if (debug->AfterInstruction(*this, pc, opcode)) {
            heldBudget = budget - 1;
            return;
        }
    }
    heldBudget = budget;
}

void Se3208Cpu::Interrupt(uint32_t vector) {
    stopRequest = 0;
    if (!(SR & SR_I)) return;
    EnterException(*this, PC);
    PC = space->Read32((SR & SR_VEC) ? vector * 4 : 8);
    if (debug) debug->InterruptEntered(*this, vector);
}

// The state block is the words as they lie: little-endian on the hosts this builds for.
static_assert(std::endian::native == std::endian::little, "the SE3208 entry holds little-endian words");

void Se3208Cpu::Serialize(StateVisitor& visitor) {
    visitor.Entry("SE3208", this, SE3208_STATE_SIZE);  // the first 56 bytes of the object
    visitor.Value(scratch);
}
