#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "debug/address_watch.h"

class Se3208Cpu;
class SymbolTable;

// The registers a trace line looks at, as they were before an instruction.
struct TracedRegisters {
    static constexpr int COUNT = 11;
    uint32_t word[COUNT];  // r0-r7, sr, sp, er

    static TracedRegisters Of(const Se3208Cpu& cpu);
};

// The trace of a run, one line per executed instruction, so that two runs compare with diff:
//   00000400 e805  movi r0, 5                       r0=00000005
//   0000040e 9002  push {r1}                        sp=00007ffc store 00007ffc=00000005
// the instruction's address and opcode in hex, the instruction as the disassembler writes it
// (padded to 32 columns), then each of r0-r7, sr, sp and er that it changed, as name=value,
// then each load and store it made, in order, as "load ADDRESS=VALUE" or "store
// ADDRESS=VALUE" with as many digits as the access has bytes (2, 4 or 8); a line with
// nothing of these ends after the disassembly. An interrupt entry has a line too, with the
// registers the entry set and its accesses (the pushes and the vector read):
//   -------- ----  interrupt 0x18                   pc=00001000 sr=00000000 sp=020ffff8 ...
// A frame's first line is "frame N". Lines are gathered and written a megabyte (or a frame)
// at a time, never in part; a failed write is remembered for Close.
class TraceWriter {
public:
    ~TraceWriter();
    // Starts the file afresh, or after what it holds with append; false when it cannot be
    // opened (errno says why). A path that names this process's standard output or error
    // (/dev/stdout, a pipe or file it was given) writes to that stream as it stands, after
    // what it holds, so the trace and the program's own lines share one file or pipe.
    bool Open(const char* path, bool append);
    void Instruction(uint32_t pc, uint16_t opcode, const TracedRegisters& before, const Se3208Cpu& after,
                     std::span<const MemoryAccess> accesses);
    void Interrupt(uint32_t vector, const Se3208Cpu& after, std::span<const MemoryAccess> accesses);
    void Frame(uint64_t frame);
    // Writes out the lines gathered so far.
    void Flush();
    // Closes the file; false, with why in failure, when a write failed.
    bool Close(std::string& failure);
    bool IsOpen() const { return file != nullptr; }
    // The symbols that name branch targets and absolute addresses (null: none).
    void SetSymbols(const SymbolTable* table) { symbols = table; }

private:
    const SymbolTable* symbols = nullptr;
    std::FILE* file = nullptr;  // unbuffered: lines are gathered in `pending`
    std::string pending;        // whole lines only, so a write never ends inside one
    int writeError = 0;         // errno of the first failed write
    void Put(const char* line, size_t length);
};
