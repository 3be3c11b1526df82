// velkor-as: assembles SE3208 source into a raw binary image.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cpu/symbol_table.h"
#include "tools/asm/assembler.h"
#include "tools/asm/parse_number.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage: velkor-as [options] SOURCE -o IMAGE\n"
        "Assembles SE3208 source into a raw little-endian binary image.\n"
        "  -o, --output FILE   image to write (required)\n"
        "  --origin ADDR       emulated address of the image's first byte (default 0)\n"
        "  --size BYTES        image size; unused bytes get the pad value (default: up to the last byte)\n"
        "  --pad BYTE          value of unused bytes (default 0)\n"
        "  -I, --include DIR   folder searched by .include (may be repeated)\n"
        "  --symbols FILE      write 'name value kind' lines of every label and constant\n"
        "  --listing FILE      write each source line with its address and bytes\n"
        "  --version           the version of the tools\n"
        "  -h, --help          this text\n"
        "Option values are decimal or 0x hex; the source syntax is in tools/README.md.\n",
        out);
}

// The image, the symbols or the listing.
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (out) return true;
    std::fprintf(stderr, "velkor-as: cannot write '%s'\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    velkor_asm::AsmOptions options;
    std::string input, output, symbolsFile, listingFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velkor-as: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        uint64_t n = 0;
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("velkor-as %s\n", VELKOR_VERSION);
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            output = value("-o");
        } else if (arg == "--origin" || arg == "--size" || arg == "--pad") {
            const char* v = value(arg.c_str());
            if (!velkor_asm::ParseNumber(v, arg == "--pad" ? 0xFF : 0xFFFFFFFF, n)) {
                std::fprintf(stderr, "velkor-as: bad value '%s' for %s\n", v, arg.c_str());
                return 2;
            }
            if (arg == "--origin")
                options.origin = uint32_t(n);
            else if (arg == "--size")
                options.size = uint32_t(n);
            else
                options.pad = uint8_t(n);
        } else if (arg == "-I" || arg == "--include") {
            options.includeDirs.push_back(value("-I"));
        } else if (arg == "--symbols") {
            symbolsFile = value("--symbols");
        } else if (arg == "--listing") {
            listingFile = value("--listing");
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "velkor-as: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fprintf(stderr, "velkor-as: only one source file may be given\n");
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        Usage(stderr);
        return 2;
    }
    velkor_asm::AsmResult result;
    if (!velkor_asm::AssembleFile(input, options, result)) {
        std::fputs(result.errors.c_str(), stderr);
        return 1;
    }
    if (!WriteText(output, std::string(result.image.begin(), result.image.end()))) return 1;
    if (!symbolsFile.empty() && !WriteText(symbolsFile, SymbolsText(result.symbols, result.labels))) return 1;
    if (!listingFile.empty() && !WriteText(listingFile, velkor_asm::ListingText(result))) return 1;
    return 0;
}
