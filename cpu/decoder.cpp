#include <mutex>

#include "cpu/se3208_internal.h"

using namespace se3208;

InstructionHandler dispatchTable[65536];

namespace se3208 {
void NoOperation(Se3208Cpu&, uint16_t) {}
}  // namespace se3208

// The opcode's form from the instruction table, then the handler its family has for it;
// every opcode of no form is a no-operation.
InstructionHandler Decode(uint16_t op) {
    const InstructionForm* form = FindForm(op);
    if (!form) return NoOperation;
    switch (form->family) {
    case Family::None: return NoOperation;
    case Family::LoadStore: return DecodeLoadStore(*form, op);
    case Family::StackWord: return DecodeStackWord(*form, op);
    case Family::StackByteHalf: return DecodeStackByteHalf(*form, op);
    case Family::Push: return DecodePush(*form, op);
    case Family::Pop: return DecodePop(*form, op);
    case Family::AddSp: return DecodeAddSp(*form, op);
    case Family::AluImmediate: return DecodeImmediateAlu(*form, op);
    case Family::CompareImmediate: return DecodeImmediateCompare(*form, op);
    case Family::AluRegister: return DecodeRegisterAlu(*form, op);
    case Family::CompareRegister: return DecodeRegisterCompare(*form, op);
    case Family::Movi: return DecodeMovi(*form, op);
    case Family::Ext: return DecodeExt(*form, op);
    case Family::Sext: return DecodeSext(*form, op);
    case Family::ShiftImmediate: return DecodeShiftImmediate(*form, op);
    case Family::ShiftRegister: return DecodeShiftRegister(*form, op);
    case Family::Mul: return DecodeMul(*form, op);
    case Family::Branch: return DecodeBranch(*form, op);
    case Family::Call: return DecodeCall(*form, op);
    case Family::Jmp: return DecodeJmp(*form, op);
    case Family::Callr: return DecodeCallr(*form, op);
    case Family::Setf: return DecodeSetf(*form, op);
    case Family::Clrf: return DecodeClrf(*form, op);
    case Family::Trap: return DecodeTrap(*form, op);
    }
    return NoOperation;
}

void BuildDispatchTable() {
    static std::once_flag built;
    std::call_once(built, [] {
        for (uint32_t op = 0; op < 65536; ++op) dispatchTable[op] = Decode(uint16_t(op));
    });
}
