#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// SE3208 disassembler. Its text assembles back to the same bytes with velkor-as.
namespace se3208 {

// One instruction at `address` (branch targets are absolute). An opcode without an
// instruction, or with ignored bits set, is shown as ".half 0x....", except 0xFFFF, "nop".
std::string DisassembleOne(uint16_t opcode, uint32_t address);

// A range: an ".org" line, then one line per halfword with its address and opcode as a
// comment. A trailing odd byte becomes ".byte".
std::string DisassembleRange(const uint8_t* data, size_t size, uint32_t address, bool comments = true);

}  // namespace se3208
