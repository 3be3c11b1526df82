// The 16 MB flash window at 0x05000000 and the bank select page at 0x01280000. The window
// shows one 16 MB bank of the game flash region; bank numbers 3-7, and every bank of a
// romset without a flash region, show the absent-bank block instead: 64 KB whose first
// byte is 0xFF and whose other bytes are 0, repeated every 64 KB across the window. Bytes
// of a bank that the loaded region does not fill read the same way.
//
// The read handlers below say what the window reads. Where that is simply the bank's bytes,
// the window's pages are mapped straight onto the bank instead (see ShowFlashWindow), so
// that code run from the flash, and transfers from it, need no call per access.
#include <cstring>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"

namespace {

constexpr uint32_t WINDOW_MASK = FLASH_BANK_SIZE - 1;

uint8_t WindowByte(const BoardMemory& m, uint32_t offset) {
    offset &= WINDOW_MASK;
    if (offset < m.flashWindowSize) return m.flashWindow[offset];
    return (offset & 0xFFFF) == 0 ? 0xFF : 0x00;
}

// A word that would run past the end of the window wraps to its start, so every byte read
// comes from the bank shown.
uint32_t WindowBytes(const BoardMemory& m, uint32_t offset, uint32_t count) {
    offset &= WINDOW_MASK;
    if (offset + count <= m.flashWindowSize) {
        uint32_t v = 0;
        std::memcpy(&v, m.flashWindow + offset, count);
        return v;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(WindowByte(m, offset + i)) << (8 * i);
    return v;
}

}  // namespace

void SelectFlashBank(BoardMachine& board, uint8_t bank) {
    BoardMemory& m = board.memory;
    bank &= FLASH_BANK_LIMIT - 1;
    m.flashBank = bank;
    uint64_t start = static_cast<uint64_t>(bank) * FLASH_BANK_SIZE;
    if (bank < FLASH_BANK_COUNT && m.flashRegion && start < m.flashRegionSize) {
        uint64_t present = m.flashRegionSize - start;
        m.flashWindow = m.flashRegion + start;
        m.flashWindowSize = present < FLASH_BANK_SIZE ? static_cast<uint32_t>(present) : FLASH_BANK_SIZE;
    } else {
        m.flashWindow = nullptr;
        m.flashWindowSize = 0;
    }
    ShowFlashWindow(board);
}

// Outside the identifier mode, a page is mapped onto the bank when every access that starts
// in it, a word at its last byte too, lies in the bank's loaded bytes: the handlers read
// those bytes alone. So the window's last page never is (a word at its end wraps to the
// window's start), nor the pages at and past the end of a bank loaded in part. The other
// pages stay with the handlers.
void ShowFlashWindow(BoardMachine& board) {
    const BoardMemory& m = board.memory;
    AddressSpace& space = board.space;
    space.MapRead(FLASH_WINDOW_BASE, FLASH_WINDOW_BASE + WINDOW_MASK, nullptr, FlashRead8, FlashRead16,
                  FlashRead32);
    if (m.flashCommand == FLASH_READ_IDENTIFIER || !m.flashWindow || m.flashWindowSize < 0x10000 + 3) return;
    const uint32_t pages = (m.flashWindowSize - 3) >> 16;
    space.MapRead(FLASH_WINDOW_BASE, FLASH_WINDOW_BASE + (pages << 16) - 1,
                  const_cast<uint8_t*>(m.flashWindow), nullptr, nullptr, nullptr);
}

uint8_t FlashRead8(void* board, uint32_t address) { return WindowByte(BoardOf(board).memory, address); }

uint16_t FlashRead16(void* board, uint32_t address) {
    const BoardMemory& m = BoardOf(board).memory;
    uint32_t offset = address & WINDOW_MASK;
    if (m.flashCommand == FLASH_READ_IDENTIFIER) {
        // No chip answers for an absent bank; a romset without flash has no chip at all.
        if (m.flashBank >= FLASH_BANK_COUNT || !m.flashWindow) return 0x00FF;
        if (offset == 0) return 0x0089;  // manufacturer
        if (offset == 2) return 0x0018;  // device
        if (offset == 4) return 0x0001;
    }
    return static_cast<uint16_t>(WindowBytes(m, offset, 2));
}

uint32_t FlashRead32(void* board, uint32_t address) { return WindowBytes(BoardOf(board).memory, address, 4); }

// The flash never changes; a write only latches the command byte, which may enter or
// leave the identifier mode.
void FlashWrite8(void* board, uint32_t, uint8_t value) {
    BoardMachine& b = BoardOf(board);
    const bool identifier = b.memory.flashCommand == FLASH_READ_IDENTIFIER;
    b.memory.flashCommand = value;
    if (identifier != (value == FLASH_READ_IDENTIFIER)) ShowFlashWindow(b);
}
void FlashWrite16(void* board, uint32_t address, uint16_t value) {
    FlashWrite8(board, address, static_cast<uint8_t>(value));
}
void FlashWrite32(void* board, uint32_t address, uint32_t value) {
    FlashWrite8(board, address, static_cast<uint8_t>(value));
}

// Only a write at the first address of the page selects a bank.
void FlashBankSelectWrite32(void* board, uint32_t address, uint32_t value) {
    if ((address & 0xFFFF) == 0) SelectFlashBank(BoardOf(board), static_cast<uint8_t>((value >> 1) & 7));
}
void FlashBankSelectWrite8(void* board, uint32_t address, uint8_t value) {
    FlashBankSelectWrite32(board, address, value);
}
void FlashBankSelectWrite16(void* board, uint32_t address, uint16_t value) {
    FlashBankSelectWrite32(board, address, value);
}
