#include "debug/trace_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cpu/disassembler.h"
#include "cpu/se3208_cpu.h"

namespace {

constexpr const char* kNames[TracedRegisters::COUNT] = {"r0", "r1", "r2", "r3", "r4", "r5",
                                                        "r6", "r7", "sr", "sp", "er"};
constexpr int DISASSEMBLY_COLUMNS = 32;
constexpr size_t BUFFER_BYTES = 1 << 20;

// "head" padded to the disassembly's columns, then " name=value" per changed register.
size_t Format(char* out, size_t size, const char* head, const std::string& text,
              const TracedRegisters& before, const TracedRegisters& after) {
    // What snprintf wrote, which is less than it would have written when out is too small.
    auto written = [&](int n, size_t at) { return n > 0 ? std::min(size_t(n), size - 1 - at) : 0; };
    size_t length = written(std::snprintf(out, size, "%s%-*s", head, DISASSEMBLY_COLUMNS, text.c_str()), 0);
    bool any = false;
    for (int i = 0; i < TracedRegisters::COUNT; ++i) {
        if (before.word[i] == after.word[i]) continue;
        length +=
            written(std::snprintf(out + length, size - length, " %s=%08x", kNames[i], after.word[i]), length);
        any = true;
    }
    // Nothing changed: no spaces after the disassembly.
    if (!any)
        while (length > 0 && out[length - 1] == ' ') --length;
    return length;
}

}  // namespace

TracedRegisters TracedRegisters::Of(const Se3208Cpu& cpu) {
    return {{cpu.R[0], cpu.R[1], cpu.R[2], cpu.R[3], cpu.R[4], cpu.R[5], cpu.R[6], cpu.R[7], cpu.SR, cpu.SP,
             cpu.ER}};
}

TraceWriter::~TraceWriter() {
    std::string ignored;
    Close(ignored);
}

bool TraceWriter::Open(const char* path, bool append) {
    std::string ignored;
    Close(ignored);
    file = std::fopen(path, append ? "ab" : "wb");
    if (!file) return false;
    std::setvbuf(file, nullptr, _IOFBF, BUFFER_BYTES);
    writeError = 0;
    return true;
}

void TraceWriter::Put(const char* line, size_t length) {
    if (!file || writeError) return;
    if (std::fwrite(line, 1, length, file) != length || std::fputc('\n', file) == EOF)
        writeError = errno ? errno : EIO;
}

void TraceWriter::Instruction(uint32_t pc, uint16_t opcode, const TracedRegisters& before,
                              const Se3208Cpu& after) {
    char head[32];
    std::snprintf(head, sizeof head, "%08x %04x  ", pc, opcode);
    char line[256];
    const TracedRegisters now = TracedRegisters::Of(after);
    Put(line, Format(line, sizeof line, head, se3208::DisassembleOne(opcode, pc), before, now));
}

void TraceWriter::Interrupt(uint32_t vector, const Se3208Cpu& after) {
    char text[32];
    std::snprintf(text, sizeof text, "interrupt 0x%02x", vector);
    char line[256];
    int n = std::snprintf(line, sizeof line, "-------- ----  %-*s pc=%08x sr=%08x sp=%08x",
                          DISASSEMBLY_COLUMNS, text, after.PC, after.SR, after.SP);
    Put(line, n > 0 ? std::min(size_t(n), sizeof line - 1) : 0);
}

bool TraceWriter::Close(std::string& failure) {
    if (!file) return true;
    if (std::fflush(file) != 0 && !writeError) writeError = errno ? errno : EIO;
    if (std::fclose(file) != 0 && !writeError) writeError = errno ? errno : EIO;
    file = nullptr;
    if (writeError) failure = std::strerror(writeError);
    return writeError == 0;
}
