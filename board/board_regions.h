/*
 * Names the board's address ranges as constants with inclusive bounds, collects them in one table
 * and looks an address up in it. The memory map takes its bounds from the constants while
 * FindBoardRegion sees only the table, so a new range has to go into both. Each range starts and
 * ends on a 64 KB boundary, because the map works in whole pages.
 */
#pragma once
#include <cstdint>

// The board's address ranges by name: what the memory map installs, and what a debugger's
// memory view calls an address.
struct BoardRegion {
    const char* name;
    uint32_t first;
    // The size is last - first + 1: for main RAM 0x027FFFFF - 0x02000000 + 1 = 0x800000.
    uint32_t last;  // inclusive
};

inline constexpr BoardRegion BIOS_REGION{"BIOS", 0x00000000, 0x0002FFFF};
inline constexpr BoardRegion INPUT_PORTS_REGION{"input ports", 0x01200000, 0x0120FFFF};
inline constexpr BoardRegion FLASH_BANK_SELECT_REGION{"flash bank select", 0x01280000, 0x0128FFFF};
inline constexpr BoardRegion SRAM_REGION{"SRAM", 0x01400000, 0x0140FFFF};
inline constexpr BoardRegion SYSTEM_REGISTERS_REGION{"system registers", 0x01800000, 0x0180FFFF};
inline constexpr BoardRegion MAIN_RAM_REGION{"main RAM", 0x02000000, 0x027FFFFF};
inline constexpr BoardRegion VIDEO_REGISTERS_REGION{"video registers", 0x03000000, 0x0300FFFF};
inline constexpr BoardRegion TEXTURE_MEMORY_REGION{"texture memory", 0x03800000, 0x03FFFFFF};
inline constexpr BoardRegion FRAME_MEMORY_REGION{"frame memory", 0x04000000, 0x047FFFFF};
inline constexpr BoardRegion SOUND_REGISTERS_REGION{"sound registers", 0x04800000, 0x0480FFFF};
inline constexpr BoardRegion FLASH_WINDOW_REGION{"flash window", 0x05000000, 0x05FFFFFF};

inline constexpr BoardRegion kBoardRegions[] = {
    BIOS_REGION,
    INPUT_PORTS_REGION,
    FLASH_BANK_SELECT_REGION,
    SRAM_REGION,
    SYSTEM_REGISTERS_REGION,
    MAIN_RAM_REGION,
    VIDEO_REGISTERS_REGION,
    TEXTURE_MEMORY_REGION,
    FRAME_MEMORY_REGION,
    SOUND_REGISTERS_REGION,
    FLASH_WINDOW_REGION,
};

// The region that holds address; null for the unmapped rest.
constexpr const BoardRegion* FindBoardRegion(uint32_t address) {
    // The ranges don't overlap, so table order doesn't affect the result: 0x0120FFFF still finds
    // the input ports, 0x01210000 matches nothing.
    for (const BoardRegion& region : kBoardRegions)
        if (address >= region.first && address <= region.last) return &region;
    return nullptr;
}
