#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// SE3208 assembler: source text in, raw little-endian image out. The syntax is described
// in tools/README.md.
namespace velkor_asm {

struct AsmOptions {
    uint32_t origin = 0;                // emulated address of image byte 0; also the initial location
    uint32_t size = 0;                  // image size in bytes; 0 ends the image at the highest byte written
    uint8_t pad = 0;                    // value of the bytes nothing was assembled into
    std::string fileName = "<source>";  // named in error messages
    std::vector<std::string> includeDirs;  // searched by .include after the including file's folder
};

// One source line of the listing: where it was assembled and the bytes it gave.
struct ListingLine {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    std::string text;
};

struct AsmResult {
    std::vector<uint8_t> image;
    std::map<std::string, uint32_t> symbols;  // labels and constants, low 32 bits
    std::set<std::string> labels;             // which of the symbols are labels
    std::string errors;                       // one "file:line: error: ..." line per error, in line order
    std::vector<ListingLine> listing;         // every line of the source, includes in place
};

// Assembles source text. False when there was any error (result.errors lists them all).
bool Assemble(const std::string& source, const AsmOptions& options, AsmResult& result);

// The short form for tests and ROM builds.
bool Assemble(const std::string& source, uint32_t origin, std::vector<uint8_t>& image, std::string& errors);

// Reads and assembles a file; its name and folder are used for messages and includes.
bool AssembleFile(const std::string& path, const AsmOptions& options, AsmResult& result);

// The listing as text: one line per source line, "AAAAAAAA  bb bb ...  source", with the
// bytes past the eighth on lines of their own.
std::string ListingText(const AsmResult& result);

}  // namespace velkor_asm
