/*
 * Copies a BIOS image from memory into a ROM loader.
 */
#include "board/builtin_bios.h"

#include <algorithm>
#include <cstring>

#include "board/board_memory.h"
#include "core/rom_loader.h"

// An image past BIOS_SIZE is cut; a shorter one leaves the region's tail untouched.
bool LoadBuiltInBios(RomLoader& loader, std::span<const uint8_t> image) {
    uint8_t* base = loader.AddRegion(0, BIOS_SIZE);
    if (!base) return false;
    std::memcpy(base, image.data(), std::min<size_t>(image.size(), BIOS_SIZE));
    return true;
}
