#pragma once
#include <cstdint>
#include <vector>

class Machine;
class InputPortTable;

enum class RomFileKind : uint32_t {
    Region = 0,
    File = 1,
    Fill = 2,
    Copy = 3,
    Value = 4,
    Call = 5,
};

using RomCallFunction = void (*)(uint8_t* base, uint32_t size);

// One step of a romset's load recipe, its operands named by what each kind takes:
//   Region  index, size            region `index` (its low byte, 0-31) of `size` bytes
//                                  becomes the current region
//   File    name, offset, size,    the file `name` of `size` bytes and CRC-32 `crc`, copied
//           crc, width, gap        to `offset` of the current region in groups of `width`
//                                  bytes with `gap` bytes skipped after each
//   Fill    offset, size, value    `size` bytes from `offset` set to the byte `value`
//   Copy    source, destination,   `size` bytes of the current region copied forward from
//           size                   `source` to `destination`
//   Value   index, value           loader value `index` (low byte, 0-31) set to `value`
//   Call    call                   `call` on the current region's base and size
struct RomFile {
    RomFileKind kind = RomFileKind::Region;
    uint32_t index = 0;
    const char* name = nullptr;
    uint32_t offset = 0;
    uint32_t source = 0;
    uint32_t destination = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
    uint32_t value = 0;
    RomCallFunction call = nullptr;
    uint8_t width = 4;
    uint8_t gap = 0;

    static RomFile MakeRegion(uint32_t index, uint32_t size);
    static RomFile MakeFile(const char* name, uint32_t offset, uint32_t size, uint32_t crc, uint8_t width = 4,
                            uint8_t gap = 0);
    static RomFile MakeFill(uint32_t offset, uint32_t length, uint32_t byte);
    static RomFile MakeCopy(uint32_t source, uint32_t dest, uint32_t length);
    static RomFile MakeValue(uint32_t index, uint32_t value);
    static RomFile MakeCall(RomCallFunction function);
};

struct RomSet {
    const char* shortName = nullptr;
    const char* description = nullptr;
    const char* parentName = nullptr;
    const char* machineName = nullptr;
    const char* machineDescription = nullptr;
    const InputPortTable* inputPorts = nullptr;  // each load copies it (Machine::inputPorts)
    const char* warningText = nullptr;
    uint8_t listed = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    float frameRate = 0.0f;
    std::vector<RomFile> files;
    void (*initHook)(Machine*) = nullptr;
    void (*frameHook)(Machine*) = nullptr;
};

struct RomSetTableEntry {
    const char* name;
    const RomSet* romSet;
};

constexpr int ROM_SET_TABLE_SIZE = 64;
extern RomSetTableEntry RomSetTable[ROM_SET_TABLE_SIZE];

// Stores the pair in the first entry with a null name; false (table unchanged) when full.
bool RegisterRomSet(const char* shortName, const RomSet* romSet);
// Walks the table up to the first null name; names compare without regard to ASCII case.
const RomSet* FindRomSet(const char* name);
