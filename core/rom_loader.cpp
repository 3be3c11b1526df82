#include "core/rom_loader.h"

#include <cstring>

#include "core/machine_alloc.h"
#include "core/rom_set.h"
#include "cpu/address_space.h"

// Stand-in loader until the file search lands: regions are allocated and left zero.
RomLoader::RomLoader() { std::strcpy(romDirs[0], "ROMS"); }

bool RomLoader::LoadRomSet(const char* shortName) {
    RomSet* set = FindRomSet(shortName);
    if (!set) return false;
    for (const RomFile& f : set->files) {
        if (f.kind != RomFileKind::Region || f.op1 >= 32) continue;
        auto* base = static_cast<uint8_t*>(MachineAlloc(f.op2 + DIRECT_SLACK));
        if (base) std::memset(base, 0, f.op2 + DIRECT_SLACK);
        regions[f.op1] = {base, f.op2};
    }
    return true;
}

bool RomLoader::FindRomFile(const RomSet*, const char*, uint32_t, uint32_t, uint8_t*) { return false; }
