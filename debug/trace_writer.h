#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class Se3208Cpu;

// The registers a trace line looks at, as they were before an instruction.
struct TracedRegisters {
    static constexpr int COUNT = 11;
    uint32_t word[COUNT];  // r0-r7, sr, sp, er

    static TracedRegisters Of(const Se3208Cpu& cpu);
};

// The trace of a run, one line per executed instruction, so that two runs compare with diff:
//   00000400 e805  movi r0, 5                        r0=00000005
// the instruction's address and opcode in hex, the instruction as the disassembler writes it
// (padded to 32 columns), then each of r0-r7, sr, sp and er that it changed, as name=value;
// a line with nothing changed ends after the disassembly. An interrupt entry has a line too,
// with the registers the entry set:
//   -------- ----  interrupt 0x18                    pc=00001000 sr=00000000 sp=020ffff8
// Lines go to the file through a large buffer. A failed write (a full disk, a pipe whose
// reader went away) closes the file and is remembered for Close, so the run goes on at full
// speed without a trace.
class TraceWriter {
public:
    ~TraceWriter();
    // Starts the file afresh, or after what it holds with append; false when it cannot be
    // opened (errno says why; a FIFO that nothing reads is refused at once).
    bool Open(const char* path, bool append);
    void Instruction(uint32_t pc, uint16_t opcode, const TracedRegisters& before, const Se3208Cpu& after);
    void Interrupt(uint32_t vector, const Se3208Cpu& after);
    // Closes the file; false, with why in failure, when a write failed since Open.
    bool Close(std::string& failure);
    bool IsOpen() const { return file != nullptr; }

private:
    std::FILE* file = nullptr;
    int writeError = 0;  // errno of the first failed write
    void Put(const char* line, size_t length);
};
