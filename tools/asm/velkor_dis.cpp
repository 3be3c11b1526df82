// velkor-dis: disassembles a range of a raw SE3208 binary. The output assembles back to
// the same bytes with velkor-as.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/disassembler.h"
#include "tools/asm/parse_number.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage: velkor-dis [options] IMAGE\n"
        "Disassembles a raw SE3208 binary to standard output.\n"
        "  --origin ADDR    emulated address of the file's first byte (default 0)\n"
        "  --start ADDR     first address to show (default: the origin)\n"
        "  --length BYTES   number of bytes to show (default: to the end of the file)\n"
        "  --no-comments    leave out the address and opcode comments\n"
        "  --version        the version of the tools\n"
        "  -h, --help       this text\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t origin = 0, start = 0, length = 0;
    bool haveStart = false, haveLength = false, comments = true;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("velkor-dis %s\n", VELKOR_VERSION);
            return 0;
        }
        if (arg == "--no-comments") {
            comments = false;
            continue;
        }
        if (arg == "--origin" || arg == "--start" || arg == "--length") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velkor-dis: %s needs a value\n", arg.c_str());
                return 2;
            }
            uint64_t v;
            if (!velkor_asm::ParseNumber(argv[++i], 0xFFFFFFFF, v)) {
                std::fprintf(stderr, "velkor-dis: bad value '%s' for %s\n", argv[i], arg.c_str());
                return 2;
            }
            if (arg == "--origin")
                origin = v;
            else if (arg == "--start")
                start = v, haveStart = true;
            else
                length = v, haveLength = true;
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "velkor-dis: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
        if (!input.empty()) {
            std::fprintf(stderr, "velkor-dis: only one image may be given\n");
            return 2;
        }
        input = arg;
    }
    if (input.empty()) {
        Usage(stderr);
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "velkor-dis: cannot open '%s'\n", input.c_str());
        return 1;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!haveStart) start = origin;
    if (start < origin || start - origin > data.size()) {
        std::fprintf(stderr, "velkor-dis: start address is outside the file\n");
        return 1;
    }
    const uint64_t offset = start - origin;
    const uint64_t available = data.size() - offset;
    if (!haveLength || length > available) length = available;
    const std::string text =
        se3208::DisassembleRange(data.data() + offset, size_t(length), uint32_t(start), comments);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
