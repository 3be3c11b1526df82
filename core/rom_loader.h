#pragma once
#include <cstdint>

struct RomSet;

// Turns a romset's files list into filled memory regions.
class RomLoader {
public:
    struct RegionEntry {
        uint8_t* base = nullptr;
        uint32_t size = 0;
    };
    RegionEntry regions[32];
    uint32_t values[32] = {};
    char romDirs[10][256] = {};

    RomLoader();
    bool LoadRomSet(const char* shortName);
    bool FindRomFile(const RomSet* romSet, const char* name, uint32_t crc, uint32_t size,
                     uint8_t* destination);
    uint8_t* RegionBase(int i) const { return (i >= 0 && i < 32) ? regions[i].base : nullptr; }
    uint32_t RegionSize(int i) const { return (i >= 0 && i < 32) ? regions[i].size : 0; }
};
