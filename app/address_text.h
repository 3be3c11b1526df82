#pragma once
#include <QString>
#include <cstdint>

class Se3208Cpu;

// An address as typed in the debugger's windows: hexadecimal, with or without "0x", or the
// name of a register (r0-r7, pc, sr, sp, er), which stands for its value; false when it is
// none of these. Without a processor only numbers are taken.
bool ParseAddress(const QString& text, const Se3208Cpu* cpu, uint32_t& address);
// "0x" and at least `digits` hexadecimal digits.
QString HexText(uint32_t value, int digits);
// "0x" and eight hexadecimal digits.
QString HexWord(uint32_t value);
