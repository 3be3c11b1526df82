#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/register_block.h"

constexpr uint32_t MAIN_RAM_SIZE = 0x800000;
constexpr uint32_t TEXTURE_MEMORY_SIZE = 0x800000;
constexpr uint32_t FRAME_MEMORY_SIZE = 0x800000;
// Zero-filled bytes that Init must allocate right after texture memory (never written). The
// blitter's texel reads run unchecked: a texel address near the end of texture memory plus a
// tiled 16-bit texture whose tile entry is 0xFFFF reaches (0xFFFF*64 + 63)*2 + 1 bytes past
// the last 128-byte texel address, just under 8 MB; linear textures reach 2 MB, tile maps
// 32 KB, palettes never pass the end.
constexpr uint32_t TEXTURE_MEMORY_SLACK = 0x800000;
constexpr uint32_t SRAM_SIZE = 0x10000;
constexpr uint32_t FLASH_BANK_SIZE = 0x1000000;
constexpr uint32_t FLASH_BANK_COUNT = 3;
constexpr uint32_t BIOS_SIZE = 0x20000;

// The serial real-time clock chip behind PioOut/PioIn. Not saved in states, not reset.
struct SerialClock {
    uint8_t bitCounter;
    uint8_t previousClock;
    uint32_t shiftRegister;
    uint8_t command;
    uint8_t output;
    uint8_t ram[32];
};

// A zero-filled block of size bytes and slack more, owned; null when it cannot be had.
inline std::unique_ptr<uint8_t[]> AllocateBlock(size_t size, size_t slack) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size + slack]());
}

// The board's storage, part of its BoardMachine, which owns every block: zero when the
// machine is made, the three 8 MB blocks made by Init, all freed with the machine. Each
// block that is mapped directly or indexed by a 16-bit offset has spare bytes after it, so
// a multi-byte access at its last offset stays inside. (The video and sound register blocks
// are the devices'.)
struct BoardMemory {
    std::unique_ptr<uint8_t[]> mainRam;        // 0x02000000, 8 MB
    std::unique_ptr<uint8_t[]> textureMemory;  // 0x03800000, 8 MB + TEXTURE_MEMORY_SLACK
    std::unique_ptr<uint8_t[]> frameMemory;    // 0x04000000, 8 MB (also the sound samples)
    alignas(16) uint8_t sram[SRAM_SIZE + 16];  // 0x01400000
    alignas(16) uint8_t systemRegisters[REGISTER_BLOCK_SIZE + REGISTER_BLOCK_SLACK];  // 0x01800000
    // What 0x00020000-0x0002FFFF reads: the BIOS chip fills only the first 128 KB of the
    // 192 KB range, and the rest reads as zero. Never written.
    alignas(16) uint8_t biosTail[0x10000 + 16];
    // The BIOS as mapped when the loaded region 0 is shorter than 128 KB: what there is of
    // it in a zeroed block of the board's own.
    std::unique_ptr<uint8_t[]> biosCopy;

    uint32_t timerAccumulator[4] = {};  // 16.16 fixed point, chunk "TIMCNT"
    uint8_t flashBank = 0;
    uint8_t flashCommand = 0;
    uint8_t previousPort4 = 0;
    uint32_t idleReadCount = 0;
    SerialClock serialClock = {};

    // The game flash region (region 1 of the ROM loader) and the bank the window shows:
    // flashWindowSize bytes of the bank are present at flashWindow; the rest of the window
    // (all of it for banks 3-7 or a romset without flash) shows the absent-bank block.
    const uint8_t* flashRegion = nullptr;
    uint32_t flashRegionSize = 0;
    const uint8_t* flashWindow = nullptr;
    uint32_t flashWindowSize = 0;
    // Set while a channel's transfer runs, so a transfer that writes its own DmaControl
    // cannot start itself again.
    uint8_t dmaBusy[2] = {};
    // Units the DMA channels moved since the frame began (see DMA_FRAME_UNITS).
    uint32_t dmaFrameUnits = 0;

    BoardMemory() {
        std::memset(sram, 0, sizeof sram);
        std::memset(systemRegisters, 0, sizeof systemRegisters);
        std::memset(biosTail, 0, sizeof biosTail);
    }

    // 32-bit views of the system register block, by offset.
    uint32_t SystemRegister32(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, systemRegisters + (offset & 0xFFFF), 4);
        return v;
    }
    void SetSystemRegister32(uint32_t offset, uint32_t value) {
        std::memcpy(systemRegisters + (offset & 0xFFFF), &value, 4);
    }
};
