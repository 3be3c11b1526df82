#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// SE3208 assembler: source text in, raw little-endian image out. The syntax is described
// in tools/README.md.
namespace velkor_asm {

struct AsmOptions {
    uint32_t origin = 0;  // emulated address of image byte 0; also the initial location
    uint32_t size = 0;    // image size in bytes; 0 ends the image at the highest byte written
    uint8_t pad = 0;      // value of the bytes nothing was assembled into
    std::string fileName = "<source>";      // named in error messages
    std::vector<std::string> includeDirs;  // searched by .include after the including file's folder
};

struct AsmResult {
    std::vector<uint8_t> image;
    std::map<std::string, uint32_t> symbols;  // labels and constants, low 32 bits
    std::string errors;                       // one "file:line: error: ..." line per error
};

// Assembles source text. False when there was any error (result.errors lists them all).
bool Assemble(const std::string& source, const AsmOptions& options, AsmResult& result);

// The short form for tests and ROM builds.
bool Assemble(const std::string& source, uint32_t origin, std::vector<uint8_t>& image, std::string& errors);

// Reads and assembles a file; its name and folder are used for messages and includes.
bool AssembleFile(const std::string& path, const AsmOptions& options, AsmResult& result);

}  // namespace velkor_asm
