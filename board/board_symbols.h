#pragma once
#include <cstdint>
#include <span>

// The board's register addresses under the names that programs for it use, taken from the
// emulator's own constants. The build writes them out as the assembler's include file hw.inc
// (demo/make_hw_inc.cpp), which the demo BIOS, the tests' programs and the fuzz seeds include,
// so no program spells out a register's address again.
struct BoardSymbol {
    const char* name;
    uint32_t value;
    const char* comment;  // empty: none
};

std::span<const BoardSymbol> BoardSymbols();
