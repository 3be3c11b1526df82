#include "debug/trace_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "cpu/disassembler.h"
#include "cpu/se3208_cpu.h"

namespace {

constexpr const char* kNames[TracedRegisters::COUNT] = {"r0", "r1", "r2", "r3", "r4", "r5",
                                                        "r6", "r7", "sr", "sp", "er"};
constexpr int DISASSEMBLY_COLUMNS = 32;
constexpr size_t BUFFER_BYTES = 1 << 20;
// Registers and accesses of the busiest line (a push of every register) fit with room to spare.
constexpr size_t LINE_BYTES = 1024;

// The text of the line so far, which stops short of the end of `out` when it is too small.
struct LineText {
    char* out;
    size_t size;
    size_t length = 0;

    void Add(const char* format, auto... values) {
        const int n = std::snprintf(out + length, size - length, format, values...);
        if (n > 0) length += std::min(size_t(n), size - 1 - length);
    }
    void Add(std::span<const MemoryAccess> accesses) {
        for (const MemoryAccess& a : accesses)
            Add(" %s %08x=%0*x", a.write ? "store" : "load", a.address, 2 * a.width, a.value);
    }
};

// "head" padded to the disassembly's columns, then " name=value" per changed register and
// " load|store address=value" per access.
size_t Format(char* out, size_t size, const char* head, const char* text, const TracedRegisters& before,
              const TracedRegisters& after, std::span<const MemoryAccess> accesses) {
    LineText line{out, size};
    line.Add("%s%-*s", head, DISASSEMBLY_COLUMNS, text);
    const size_t bare = line.length;
    for (int i = 0; i < TracedRegisters::COUNT; ++i)
        if (before.word[i] != after.word[i]) line.Add(" %s=%08x", kNames[i], after.word[i]);
    line.Add(accesses);
    // Nothing after the disassembly: no spaces either.
    if (line.length == bare)
        while (line.length > 0 && out[line.length - 1] == ' ') --line.length;
    return line.length;
}

// This process's standard output or error when path names the same file or pipe (as
// /dev/stdout does), else -1.
int StandardStreamAt(const char* path) {
    struct stat target;
    if (::stat(path, &target) != 0) return -1;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (::fstat(fd, &stream) == 0 && stream.st_dev == target.st_dev && stream.st_ino == target.st_ino)
            return fd;
    }
    return -1;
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
    // Opened again by name, a standard stream would write from a position of its own, over
    // what the program writes to it (and a file would be emptied): its own descriptor instead.
    if (const int stream = StandardStreamAt(path); stream >= 0) {
        std::fflush(stream == STDOUT_FILENO ? stdout : stderr);
        const int copy = ::dup(stream);
        file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
        if (!file && copy >= 0) ::close(copy);
    } else {
        file = std::fopen(path, append ? "ab" : "wb");
    }
    if (!file) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    pending.clear();
    pending.reserve(BUFFER_BYTES + LINE_BYTES);
    writeError = 0;
    return true;
}

void TraceWriter::Flush() {
    if (!file) return;
    if (!pending.empty() && !writeError &&
        std::fwrite(pending.data(), 1, pending.size(), file) != pending.size())
        writeError = errno ? errno : EIO;
    pending.clear();
}

void TraceWriter::Put(const char* line, size_t length) {
    if (!file || writeError) return;
    pending.append(line, length);
    pending.push_back('\n');
    if (pending.size() >= BUFFER_BYTES) Flush();
}

void TraceWriter::Instruction(uint32_t pc, uint16_t opcode, const TracedRegisters& before,
                              const Se3208Cpu& after, std::span<const MemoryAccess> accesses) {
    char head[32];
    std::snprintf(head, sizeof head, "%08x %04x  ", pc, opcode);
    char line[LINE_BYTES];
    // The instruction as it ran: its operand widened by the prefixes before it.
    const se3208::Prefixes prefixes{(before.word[8] & SR_E) != 0, before.word[10]};
    const std::string text = se3208::DisassembleOne(opcode, pc, prefixes, symbols);
    Put(line, Format(line, sizeof line, head, text.c_str(), before, TracedRegisters::Of(after), accesses));
}

void TraceWriter::Interrupt(uint32_t vector, const Se3208Cpu& after, std::span<const MemoryAccess> accesses) {
    char text[32];
    std::snprintf(text, sizeof text, "interrupt 0x%02x", vector);
    char line[LINE_BYTES];
    LineText out{line, sizeof line};
    out.Add("-------- ----  %-*s pc=%08x sr=%08x sp=%08x", DISASSEMBLY_COLUMNS, text, after.PC, after.SR,
            after.SP);
    out.Add(accesses);
    Put(line, out.length);
}

void TraceWriter::Frame(uint64_t frame) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "frame %" PRIu64, frame);
    Put(line, size_t(n));
}

bool TraceWriter::Close(std::string& failure) {
    if (!file) return true;
    Flush();
    if (std::fclose(file) != 0 && !writeError) writeError = errno ? errno : EIO;
    file = nullptr;
    if (writeError) failure = std::strerror(writeError);
    return writeError == 0;
}
