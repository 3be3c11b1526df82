// velkor-as: assembles SE3208 source into a raw binary image.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cpu/symbol_table.h"
#include "tools/asm/assembler.h"
#include "tools/asm/parse_number.h"
#include "tools/asm/tool_options.h"

namespace {

// Printed to stdout with exit status 0 when help is asked for, and to stderr with status 2 for a
// command line that cannot be used.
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
    // Binary mode matters for the image: on Windows a text stream would write each 0x0A byte as
    // two bytes and shift everything after it.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (out) return true;
    std::fprintf(stderr, "velkor-as: cannot write '%s'\n", path.c_str());
    return false;
}

// The short and long spellings of an option share one id, so the switch in main needs one case for
// both.
enum Option { HELP, VERSION, OUTPUT, ORIGIN, SIZE, PAD, INCLUDE, SYMBOLS, LISTING };

// The last column is the name shown when a value is missing, so "--output" with nothing after it
// is reported as "-o".
const velkor_asm::ToolOption kOptions[] = {
    {"-h", HELP, false, "-h"},
    {"--help", HELP, false, "--help"},
    {"--version", VERSION, false, "--version"},
    {"-o", OUTPUT, true, "-o"},
    {"--output", OUTPUT, true, "-o"},
    {"--origin", ORIGIN, true, "--origin"},
    {"--size", SIZE, true, "--size"},
    {"--pad", PAD, true, "--pad"},
    {"-I", INCLUDE, true, "-I"},
    {"--include", INCLUDE, true, "-I"},
    {"--symbols", SYMBOLS, true, "--symbols"},
    {"--listing", LISTING, true, "--listing"},
};

}  // namespace

int main(int argc, char** argv) {
    velkor_asm::AsmOptions options;
    std::string input, output, symbolsFile, listingFile;
    for (const ParsedArgument& arg : velkor_asm::ParseToolOptions(argc, argv, kOptions)) {
        if (arg.kind == ParsedArgument::Kind::Positional) {
            // An empty string stands for "no source seen yet"; a second source is refused rather
            // than replacing the first.
            if (!input.empty()) {
                std::fprintf(stderr, "velkor-as: only one source file may be given\n");
                return 2;
            }
            input = arg.text;
            continue;
        }
        if (arg.kind != ParsedArgument::Kind::Option)
            return velkor_asm::ToolArgumentError("velkor-as", arg, kOptions, Usage);
        const char* v = arg.value.c_str();
        uint64_t n = 0;
        // The lookup result is used without a null check, which relies on names absent from
        // kOptions having been turned away by the kind test above.
        switch (velkor_asm::FindToolOption(kOptions, arg.name)->id) {
        case HELP:
            Usage(stdout);
            return 0;
        case VERSION:
            std::printf("velkor-as %s\n", VELKOR_VERSION);
            return 0;
        case OUTPUT:
            output = arg.value;
            break;
        case ORIGIN:
        case SIZE:
        case PAD:
            // The limit matches the field the number ends up in, 8 bits for the pad and 32 for the
            // others, so the casts below keep its value. These options are told apart by spelling
            // and not by id, so a second name for one of them would have to be added to the
            // comparisons here.
            if (!velkor_asm::ParseNumber(v, arg.name == "--pad" ? 0xFF : 0xFFFFFFFF, n)) {
                std::fprintf(stderr, "velkor-as: bad value '%s' for %s\n", v, arg.name.c_str());
                return 2;
            }
            if (arg.name == "--origin")
                options.origin = uint32_t(n);
            else if (arg.name == "--size")
                options.size = uint32_t(n);
            else
                options.pad = uint8_t(n);
            break;
        case INCLUDE:
            // Repeated folders add up in command-line order, while for the other options with a
            // value the last one given wins.
            options.includeDirs.push_back(arg.value);
            break;
        case SYMBOLS:
            symbolsFile = arg.value;
            break;
        case LISTING:
            listingFile = arg.value;
            break;
        }
    }
    // Tested after the loop so that --help and --version work without a source or an output.
    if (input.empty() || output.empty()) {
        Usage(stderr);
        return 2;
    }
    velkor_asm::AsmResult result;
    // Failures from here on exit with 1, which sets them apart from the 2 of a bad command line.
    if (!velkor_asm::AssembleFile(input, options, result)) {
        std::fputs(result.errors.c_str(), stderr);
        return 1;
    }
    // The string is built from the whole range, so zero bytes in the image do not cut it short. A
    // failed write here also leaves the symbols and the listing unwritten.
    if (!WriteText(output, std::string(result.image.begin(), result.image.end()))) return 1;
    if (!symbolsFile.empty() && !WriteText(symbolsFile, SymbolsText(result.symbols, result.labels))) return 1;
    if (!listingFile.empty() && !WriteText(listingFile, velkor_asm::ListingText(result))) return 1;
    return 0;
}
