// The 16 MB flash window at 0x05000000 and the bank select page at 0x01280000. The window
// shows one 16 MB bank of the game flash region; bank numbers 3-7, and every bank of a
// romset without a flash region, show the absent-bank block instead: 64 KB whose first
// byte is 0xFF and whose other bytes are 0, repeated every 64 KB across the window. Bytes
// of a bank that the loaded region does not fill read the same way.
#include <cstring>

#include "board/board_memory.h"
#include "board/board_peripherals.h"

namespace {

constexpr uint32_t WINDOW_MASK = FLASH_BANK_SIZE - 1;

uint8_t WindowByte(uint32_t offset) {
    offset &= WINDOW_MASK;
    if (offset < boardMemory.flashWindowSize) return boardMemory.flashWindow[offset];
    return (offset & 0xFFFF) == 0 ? 0xFF : 0x00;
}

// A word that would run past the end of the window wraps to its start, so every byte read
// comes from the bank shown.
uint32_t WindowBytes(uint32_t offset, uint32_t count) {
    offset &= WINDOW_MASK;
    if (offset + count <= boardMemory.flashWindowSize) {
        uint32_t v = 0;
        std::memcpy(&v, boardMemory.flashWindow + offset, count);
        return v;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(WindowByte(offset + i)) << (8 * i);
    return v;
}

}  // namespace

void SelectFlashBank(uint8_t bank) {
    bank &= FLASH_BANK_LIMIT - 1;
    boardMemory.flashBank = bank;
    uint64_t start = static_cast<uint64_t>(bank) * FLASH_BANK_SIZE;
    if (bank < FLASH_BANK_COUNT && boardMemory.flashRegion && start < boardMemory.flashRegionSize) {
        uint64_t present = boardMemory.flashRegionSize - start;
        boardMemory.flashWindow = boardMemory.flashRegion + start;
        boardMemory.flashWindowSize =
            present < FLASH_BANK_SIZE ? static_cast<uint32_t>(present) : FLASH_BANK_SIZE;
    } else {
        boardMemory.flashWindow = nullptr;
        boardMemory.flashWindowSize = 0;
    }
}

uint8_t FlashRead8(uint32_t address) { return WindowByte(address); }

uint16_t FlashRead16(uint32_t address) {
    uint32_t offset = address & WINDOW_MASK;
    if (boardMemory.flashCommand == FLASH_READ_IDENTIFIER) {
        // No chip answers for an absent bank; a romset without flash has no chip at all.
        if (boardMemory.flashBank >= FLASH_BANK_COUNT || !boardMemory.flashWindow) return 0x00FF;
        if (offset == 0) return 0x0089;  // manufacturer
        if (offset == 2) return 0x0018;  // device
        if (offset == 4) return 0x0001;
    }
    return static_cast<uint16_t>(WindowBytes(offset, 2));
}

uint32_t FlashRead32(uint32_t address) { return WindowBytes(address, 4); }

// The flash never changes; a write only latches the command byte.
void FlashWrite8(uint32_t, uint8_t value) { boardMemory.flashCommand = value; }
void FlashWrite16(uint32_t, uint16_t value) { boardMemory.flashCommand = static_cast<uint8_t>(value); }
void FlashWrite32(uint32_t, uint32_t value) { boardMemory.flashCommand = static_cast<uint8_t>(value); }

// Only a write at the first address of the page selects a bank.
void FlashBankSelectWrite32(uint32_t address, uint32_t value) {
    if ((address & 0xFFFF) == 0) SelectFlashBank(static_cast<uint8_t>((value >> 1) & 7));
}
void FlashBankSelectWrite8(uint32_t address, uint8_t value) { FlashBankSelectWrite32(address, value); }
void FlashBankSelectWrite16(uint32_t address, uint16_t value) { FlashBankSelectWrite32(address, value); }
