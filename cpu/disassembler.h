#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class SymbolTable;

// SE3208 disassembler. Its text assembles back to the same bytes with velkor-as.
namespace se3208 {

// What the EXT prefixes before an instruction left: with e set, the value of ER they made,
// which the instruction's operand is widened with.
struct Prefixes {
    bool e = false;
    uint32_t er = 0;
    // After the instruction: an EXT adds to the prefixes, any other instruction takes them.
    Prefixes After(uint16_t opcode) const;
};

// One instruction at `address` (branch targets are absolute). An opcode without an
// instruction, or with ignored bits set, is shown as ".half 0x....", except 0xFFFF, "nop".
// After prefixes its operand is the value the processor uses (`addi r1, r1, 10` after
// `ext 0x0`, not the field alone); with symbols, branch targets and absolute addresses are
// named by the nearest label ("loop", "table+0x8").
std::string DisassembleOne(uint16_t opcode, uint32_t address, Prefixes prefixes = {},
                           const SymbolTable* symbols = nullptr);

// A range: an ".org" line, then one line per halfword with its address and opcode as a
// comment, and the instruction's field alone too where prefixes widened it. A trailing odd
// byte becomes ".byte". With symbols, a label line before each address that has one, and the
// labels inside the range name what is reached (so that the text still assembles alone).
std::string DisassembleRange(const uint8_t* data, size_t size, uint32_t address, bool comments = true,
                             const SymbolTable* symbols = nullptr);

}  // namespace se3208
