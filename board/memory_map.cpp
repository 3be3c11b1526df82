// The board's memory map: which 64 KB pages are direct and which go to device handlers.
// Pages not named here stay unmapped: reads give 0, writes are dropped.
#include <algorithm>
#include <array>
#include <cstring>

#include "board/board_machine.h"
#include "board/board_peripherals.h"
#include "board/board_regions.h"
#include "cpu/address_space.h"

namespace {

void MapDirect(AddressSpace& space, const BoardRegion& region, uint8_t* host) {
    space.MapRead(region.first, region.last, host, nullptr, nullptr, nullptr);
    space.MapWrite(region.first, region.last, host, nullptr, nullptr, nullptr);
}

// The blocks the processor writes straight to (DMA too), whose pages' stores the marks watch.
struct StoredBlock {
    const BoardRegion& region;
    uint8_t* host;
};

std::array<StoredBlock, 4> StoredBlocks(BoardMachine& board) {
    BoardMemory& m = board.memory;
    return {{{MAIN_RAM_REGION, m.mainRam.get()},
             {TEXTURE_MEMORY_REGION, m.textureMemory.get()},
             {FRAME_MEMORY_REGION, m.frameMemory.get()},
             {SRAM_REGION, m.sram}}};
}

// The first store into a watched 64 KB page: every mark that has not kept its pages keeps them
// (and the first page after it, which a store in its last three bytes reaches), and the page is
// direct again until a mark is set. The host byte of the address.
uint8_t* FirstStore(BoardMachine& board, uint32_t address) {
    const uint32_t start = address & ~0xFFFFu;
    for (const StoredBlock& block : StoredBlocks(board)) {
        if (!block.host || address < block.region.first || address > block.region.last) continue;
        uint8_t* page = block.host + (start - block.region.first);
        const uint32_t left = block.region.last - start + 1;
        board.statePages.Writing(page, std::min<uint32_t>(left, 0x10000 + DIRECT_SLACK - 1));
        board.space.MapWrite(start, start | 0xFFFF, page, nullptr, nullptr, nullptr);
        return page + (address - start);
    }
    return nullptr;
}

template <typename T>
void StoreWatched(void* board, uint32_t address, T value) {
    if (uint8_t* host = FirstStore(BoardOf(board), address)) std::memcpy(host, &value, sizeof value);
}

}  // namespace

void WatchStores(BoardMachine& board) {
    for (const StoredBlock& block : StoredBlocks(board))
        if (block.host)
            board.space.MapWrite(block.region.first, block.region.last, nullptr, StoreWatched<uint8_t>,
                                 StoreWatched<uint16_t>, StoreWatched<uint32_t>);
}

void InstallMemoryMap(BoardMachine& board, uint8_t* bios) {
    BoardMemory& m = board.memory;
    AddressSpace& space = board.space;
    // BIOS: 128 KB of ROM, then 64 KB that read as zero; writes to the range are dropped.
    // The 128 KB block is two pages; a smaller buffer must never be mapped there.
    if (bios)
        space.MapRead(BIOS_REGION.first, BIOS_REGION.first + BIOS_SIZE - 1, bios, nullptr, nullptr, nullptr);
    space.MapRead(BIOS_REGION.first + BIOS_SIZE, BIOS_REGION.last, m.biosTail, nullptr, nullptr, nullptr);

    space.MapRead(INPUT_PORTS_REGION.first, INPUT_PORTS_REGION.last, nullptr, InputRead8, InputRead16,
                  InputRead32);
    space.MapWrite(FLASH_BANK_SELECT_REGION.first, FLASH_BANK_SELECT_REGION.last, nullptr,
                   FlashBankSelectWrite8, FlashBankSelectWrite16, FlashBankSelectWrite32);

    MapDirect(space, SRAM_REGION, m.sram);

    // Polling the system registers costs no call; only writes have side effects.
    space.MapRead(SYSTEM_REGISTERS_REGION.first, SYSTEM_REGISTERS_REGION.last, m.systemRegisters, nullptr,
                  nullptr, nullptr);
    space.MapWrite(SYSTEM_REGISTERS_REGION.first, SYSTEM_REGISTERS_REGION.last, nullptr, SystemWrite8,
                   SystemWrite16, SystemWrite32);

    if (m.mainRam) MapDirect(space, MAIN_RAM_REGION, m.mainRam.get());

    space.MapRead(VIDEO_REGISTERS_REGION.first, VIDEO_REGISTERS_REGION.last, nullptr, VideoRegisterRead8,
                  VideoRegisterRead16, VideoRegisterRead32);
    space.MapWrite(VIDEO_REGISTERS_REGION.first, VIDEO_REGISTERS_REGION.last, nullptr, VideoRegisterWrite8,
                   VideoRegisterWrite16, VideoRegisterWrite32);

    if (m.textureMemory) MapDirect(space, TEXTURE_MEMORY_REGION, m.textureMemory.get());
    if (m.frameMemory) MapDirect(space, FRAME_MEMORY_REGION, m.frameMemory.get());

    space.MapRead(SOUND_REGISTERS_REGION.first, SOUND_REGISTERS_REGION.last, nullptr, SoundRead8, SoundRead16,
                  SoundRead32);
    space.MapWrite(SOUND_REGISTERS_REGION.first, SOUND_REGISTERS_REGION.last, nullptr, SoundWrite8,
                   SoundWrite16, SoundWrite32);

    // The window's reads follow the bank selected (ShowFlashWindow).
    space.MapWrite(FLASH_WINDOW_REGION.first, FLASH_WINDOW_REGION.last, nullptr, FlashWrite8, FlashWrite16,
                   FlashWrite32);
    ShowFlashWindow(board);
}
