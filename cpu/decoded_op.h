#pragma once
#include <cstdint>

#include "cpu/instruction_table.h"

class Se3208Cpu;
struct DecodedOp;

// Runs one decoded instruction and, inside a block, hands over to the next one with a tail
// call, so that a block runs as a chain of jumps from op to op; sr is the status register as
// the ops before have left it. Returns the op at which the block was left; that op has set
// PC to where execution goes on, and the processor's SR.
using InstructionHandler = const DecodedOp* (*)(Se3208Cpu& cpu, const DecodedOp* op, uint32_t sr);

// One instruction of a decoded block, with everything that depends only on its opcode and
// its address worked out: the operand as it is with E clear (an absolute target for
// branches and CALL), and for an instruction with EXT prefixes folded into it, ER after the
// prefixes. Both assume E clear before the op; the handlers form them again from ER when it
// is not.
struct DecodedOp {
    InstructionHandler handler;
    uint32_t operand;
    uint32_t er;       // prefixed ops: ER after the prefixes
    uint16_t opcode;   // the instruction itself (not its prefixes)
    uint8_t done;      // instructions of the block up to and including this op
    uint8_t prefixes;  // EXT instructions folded into this op
};

// How an instruction leaves the straight line of code.
enum class Flow : uint8_t {
    Continues,  // goes on with the next instruction
    Prefix,     // EXT: goes on, and widens the operand of what follows
    Branches,   // a conditional branch: the next instruction or the target
    Jumps,      // BRA and CALL: the target
    Ends,       // goes elsewhere, or may: a block ends with it
};

// Branches and jumps have a displacement operand; their decoded op holds the target.
constexpr bool HasTarget(Flow flow) { return flow == Flow::Branches || flow == Flow::Jumps; }
constexpr bool EndsBlock(Flow flow) { return flow == Flow::Jumps || flow == Flow::Ends; }

// What the decoder knows of an opcode before it is placed at an address.
struct OpcodeEntry {
    InstructionHandler handler;
    // The handler with EXT prefixes folded in, for an instruction that takes its extension
    // from them; null for the others.
    InstructionHandler prefixed;
    uint32_t operand;  // the immediate, offset or displacement with E clear
    Flow flow;
    se3208::ImmediateForm immediate;
};
