// velkor-dis: disassembles a range of a raw SE3208 binary. The output assembles back to
// the same bytes with velkor-as.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/disassembler.h"
#include "cpu/symbol_table.h"
#include "tools/asm/parse_number.h"
#include "tools/asm/tool_options.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage: velkor-dis [options] IMAGE\n"
        "Disassembles a raw SE3208 binary to standard output.\n"
        "  --origin ADDR    emulated address of the file's first byte (default 0)\n"
        "  --start ADDR     first address to show (default: the origin)\n"
        "  --length BYTES   number of bytes to show (default: to the end of the file)\n"
        "  --no-comments    leave out the address and opcode comments\n"
        "  --symbols FILE   name addresses by the labels of a velkor-as --symbols file\n"
        "  --version        the version of the tools\n"
        "  -h, --help       this text\n",
        out);
}

// NO_COMMENTS and SYMBOLS are dealt with by id in main before any number is parsed; an id added
// here without such a branch would fall through to the numeric options and be stored as the
// length.
enum Option { HELP, VERSION, NO_COMMENTS, ORIGIN, START, LENGTH, SYMBOLS };

const velkor_asm::ToolOption kOptions[] = {
    {"-h", HELP, false, "-h"},
    {"--help", HELP, false, "--help"},
    {"--version", VERSION, false, "--version"},
    {"--no-comments", NO_COMMENTS, false, "--no-comments"},
    {"--origin", ORIGIN, true, "--origin"},
    {"--start", START, true, "--start"},
    {"--length", LENGTH, true, "--length"},
    {"--symbols", SYMBOLS, true, "--symbols"},
};

}  // namespace

int main(int argc, char** argv) {
    // Kept in 64 bits although each option is limited to 32, so the range arithmetic below needs
    // no narrowing until the final call.
    uint64_t origin = 0, start = 0, length = 0;
    // Separate flags are needed because 0 is a valid start address and a valid length, so neither
    // value can mean "not given".
    bool haveStart = false, haveLength = false, comments = true;
    std::string input, symbolsFile;
    for (const ParsedArgument& arg : velkor_asm::ParseToolOptions(argc, argv, kOptions)) {
        if (arg.kind == ParsedArgument::Kind::Positional) {
            if (!input.empty()) {
                std::fprintf(stderr, "velkor-dis: only one image may be given\n");
                return 2;
            }
            input = arg.text;
            continue;
        }
        if (arg.kind != ParsedArgument::Kind::Option)
            return velkor_asm::ToolArgumentError("velkor-dis", arg, kOptions, Usage);
        const int id = velkor_asm::FindToolOption(kOptions, arg.name)->id;
        if (id == HELP) {
            Usage(stdout);
            return 0;
        }
        if (id == VERSION) {
            std::printf("velkor-dis %s\n", VELKOR_VERSION);
            return 0;
        }
        if (id == NO_COMMENTS) {
            comments = false;
            continue;
        }
        if (id == SYMBOLS) {
            symbolsFile = arg.value;
            continue;
        }
        uint64_t v;
        // Only --origin, --start and --length get this far, and all three take a number of at most
        // 32 bits.
        if (!velkor_asm::ParseNumber(arg.value.c_str(), 0xFFFFFFFF, v)) {
            std::fprintf(stderr, "velkor-dis: bad value '%s' for %s\n", arg.value.c_str(), arg.name.c_str());
            return 2;
        }
        if (id == ORIGIN)
            origin = v;
        else if (id == START)
            start = v, haveStart = true;
        else
            length = v, haveLength = true;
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
    // The stream buffer iterators copy raw bytes without skipping white space. The extra
    // parentheses around the first one keep this from being parsed as a function declaration.
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The default waits until all options are read, since --origin may come after other options.
    if (!haveStart) start = origin;
    // The first test guards the unsigned subtraction in the second, which would wrap for a start
    // below the origin. A start exactly at the end of the file passes and gives an empty range.
    if (start < origin || start - origin > data.size()) {
        std::fprintf(stderr, "velkor-dis: start address is outside the file\n");
        return 1;
    }
    const uint64_t offset = start - origin;
    const uint64_t available = data.size() - offset;
    // A length past the end is cut down without an error. With a 0x1000-byte file, origin 0x8000
    // and start 0x8F00, the offset is 0xF00 and 0x100 bytes are available, so a length of 0x200
    // becomes 0x100.
    if (!haveLength || length > available) length = available;
    SymbolTable symbols;
    if (!symbolsFile.empty()) {
        std::string error;
        // Any result but Read ends the run, and the reason is appended only if the reader supplied
        // one.
        if (symbols.ReadFile(symbolsFile, error) != SymbolTable::FileResult::Read) {
            std::fprintf(stderr, "velkor-dis: cannot read symbols from '%s'%s%s\n", symbolsFile.c_str(),
                         error.empty() ? "" : ": ", error.c_str());
            return 1;
        }
    }
    // A null table, rather than an empty one, is passed when no symbol file was named.
    const std::string text = se3208::DisassembleRange(data.data() + offset, size_t(length), uint32_t(start),
                                                      comments, symbolsFile.empty() ? nullptr : &symbols);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
