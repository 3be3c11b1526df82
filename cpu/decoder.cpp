#include <mutex>

#include "cpu/se3208_internal.h"

using namespace se3208;

InstructionHandler dispatchTable[65536];

namespace se3208 {
void NoOperation(Se3208Cpu&, uint16_t) {}
}  // namespace se3208

// The opcode map, most significant bits first; every opcode outside it is a no-operation.
InstructionHandler Decode(uint16_t op) {
    switch (op >> 14) {
    case 0: return DecodeLoadStore(op);            // 00 ooo ddd bbb iiiii
    case 1: return DecodeExt(op);                  // 01 iiiiiiiiiiiiii
    case 2:
        if ((op & 0xF000) == 0x8000) return DecodeStackLoadStore(op);  // 1000 s ddd iiiiiiii
        if ((op & 0xF000) == 0x9000) return DecodePushPop(op);         // 1001 p lllllllllll
        return DecodeImmediateAlu(op);                                 // 101 iiii ooo sss ddd
    default: break;
    }
    switch (op >> 12) {
    case 0xC: return DecodeRegisterAlu(op);  // 1100 aaa ooo bbb ddd
    case 0xD: return DecodeBranch(op);       // 1101 cccc dddddddd
    case 0xE:
        if ((op & 0xFF00) == 0xE000) return DecodeRegisterGroup(op);  // 1110 0000 oooo nnnn
        if ((op & 0xFE00) == 0xE200) return DecodeAddSp(op);          // 1110001 x iiiiiiii
        if ((op & 0xFC00) == 0xE400) return DecodeStackByteHalf(op);  // 111001 ooo rrr iiii
        if ((op & 0xF800) == 0xE800) return DecodeMovi(op);           // 11101 ddd iiiiiiii
        return NoOperation;  // 1110 0001 xxxx xxxx has no instruction
    default:
        if ((op & 0xF800) == 0xF000) return DecodeShift(op);  // 11110 m ccccc tt ddd
        if ((op & 0xFE00) == 0xF800) return DecodeMul(op);    // 1111100 aaa bbb ddd
        return NoOperation;
    }
}

void BuildDispatchTable() {
    static std::once_flag built;
    std::call_once(built, [] {
        for (uint32_t op = 0; op < 65536; ++op) dispatchTable[op] = Decode(uint16_t(op));
    });
}
