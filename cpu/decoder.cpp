/*
 * Fills dispatchTable with one entry for each 16-bit opcode, so that decoding a block is a lookup
 * instead of a search through the instruction forms. DecodeEntry finds the form, lets its family
 * choose the handlers and the flow, then adds the operand. CodeCache::Decode reads the table
 * directly, so BuildDispatchTable has to finish before the first block is decoded; until then the
 * handlers in it are null.
 */
#include <mutex>

#include "cpu/se3208_internal.h"

using namespace se3208;

OpcodeEntry dispatchTable[65536];

namespace se3208 {

const DecodedOp* NoOperation(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) { return Next(c, op, sr); }
// Closes every block, so a block cut off by its length or its page, whose last op hands on to the
// next, still has an op to run there.
const DecodedOp* EndOfBlock(Se3208Cpu& c, const DecodedOp* op, uint32_t sr) { return Leave(c, op, sr); }

}  // namespace se3208

namespace {

// The field of the form's immediate, offset or displacement, if it has one.
const Field* ImmediateField(const InstructionForm& form) {
    // The first operand of a listed kind wins. The result points at the form's own operand, not at
    // a copy, and is null for forms such as register-only ones.
    for (const Operand& o : form.operands) {
        switch (o.kind) {
        case OperandKind::Signed:
        case OperandKind::Target:
        case OperandKind::Memory:
        case OperandKind::StackMemory: return &o.field;
        default: break;
        }
    }
    return nullptr;
}

OpcodeEntry FamilyEntry(const InstructionForm& form, uint16_t op) {
    switch (form.family) {
    case Family::None: return Straight(NoOperation);
    case Family::LoadStore: return DecodeLoadStore(form, op);
    case Family::StackWord: return DecodeStackWord(form, op);
    case Family::StackByteHalf: return DecodeStackByteHalf(form, op);
    case Family::Push: return DecodePush(form, op);
    case Family::Pop: return DecodePop(form, op);
    case Family::AddSp: return DecodeAddSp(form, op);
    case Family::AluImmediate: return DecodeImmediateAlu(form, op);
    case Family::CompareImmediate: return DecodeImmediateCompare(form, op);
    case Family::AluRegister: return DecodeRegisterAlu(form, op);
    case Family::CompareRegister: return DecodeRegisterCompare(form, op);
    case Family::Movi: return DecodeMovi(form, op);
    case Family::Ext: return DecodeExt(form, op);
    case Family::Sext: return DecodeSext(form, op);
    case Family::ShiftImmediate: return DecodeShiftImmediate(form, op);
    case Family::ShiftRegister: return DecodeShiftRegister(form, op);
    case Family::Mul: return DecodeMul(form, op);
    case Family::Branch: return DecodeBranch(form, op);
    case Family::Call: return DecodeCall(form, op);
    case Family::Jmp: return DecodeJmp(form, op);
    case Family::Callr: return DecodeCallr(form, op);
    case Family::Setf: return DecodeSetf(form, op);
    case Family::Clrf: return DecodeClrf(form, op);
    case Family::Trap: return DecodeTrap(form, op);
    }
    return Straight(NoOperation);
}

}  // namespace

// The opcode's form from the instruction table, then the handlers its family has for it and
// the operand with E clear; every opcode of no form is a no-operation.
OpcodeEntry DecodeEntry(uint16_t op) {
    const InstructionForm* form = FindForm(op);
    if (!form) return Straight(NoOperation);
    OpcodeEntry entry = FamilyEntry(*form, op);
    if (const Field* field = ImmediateField(*form)) {
        // Replaces whatever operand the family set; DecodeBranch and DecodeCall, for instance,
        // leave 0 and an empty immediate form. For them this is still a displacement, since one
        // entry serves every address at which the opcode occurs.
        entry.operand = ImmediateValue(form->immediate, field->Get(op), false, 0);
        entry.immediate = form->immediate;
    }
    return entry;
}

// Works the entry out afresh and does not look in dispatchTable, so it does not depend on the
// table having been built.
InstructionHandler Decode(uint16_t op) { return DecodeEntry(op).handler; }

void BuildDispatchTable() {
    static std::once_flag built;
    // Later calls do nothing, and a call made while another thread is filling the table waits
    // until it is complete.
    std::call_once(built, [] {
        // The counter is wider than an opcode because a 16-bit one would wrap from 65535 to 0 and
        // never end the loop.
        for (uint32_t op = 0; op < 65536; ++op) dispatchTable[op] = DecodeEntry(uint16_t(op));
    });
}
