#include "libretro/builtin_bios.h"

#include <algorithm>
#include <cstring>

#include "board/board_memory.h"
#include "core/machine_alloc.h"
#include "core/rom_loader.h"
#include "cpu/address_space.h"

bool LoadBuiltInBios(RomLoader& loader) {
    // The board maps regions directly, so the loader keeps DIRECT_SLACK zeroed bytes after each.
    const size_t bytes = BIOS_SIZE + DIRECT_SLACK;
    auto* base = static_cast<uint8_t*>(MachineAlloc(bytes));
    if (!base) return false;
    std::memset(base, 0, bytes);
    std::memcpy(base, BUILTIN_BIOS_IMAGE, std::min<size_t>(BUILTIN_BIOS_IMAGE_SIZE, BIOS_SIZE));
    loader.regions[0] = {base, BIOS_SIZE};
    return true;
}
