/*
 * Copies the embedded image into region 0, up to the smaller of the two sizes.
 */
#include "libretro/builtin_bios.h"

#include <algorithm>
#include <cstring>

#include "board/board_memory.h"
#include "core/rom_loader.h"

bool LoadBuiltInBios(RomLoader& loader) {
    uint8_t* base = loader.AddRegion(0, BIOS_SIZE);
    if (!base) return false;
    std::memcpy(base, BUILTIN_BIOS_IMAGE, std::min<size_t>(BUILTIN_BIOS_IMAGE_SIZE, BIOS_SIZE));
    return true;
}
