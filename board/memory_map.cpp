// The board's memory map: which 64 KB pages are direct and which go to device handlers.
// Pages not named here stay unmapped: reads give 0, writes are dropped.
#include "board/board_machine.h"
#include "board/board_peripherals.h"
#include "cpu/address_space.h"
#include "sound/sound_registers.h"

void InstallMemoryMap(BoardMachine& board, uint8_t* bios) {
    BoardMemory& m = board.memory;
    AddressSpace& space = board.space;
    // BIOS: 128 KB of ROM, then 64 KB that read as zero; writes to the range are dropped.
    // The 128 KB block is two pages; a smaller buffer must never be mapped there.
    if (bios) space.MapRead(0x00000000, 0x0001FFFF, bios, nullptr, nullptr, nullptr);
    space.MapRead(0x00020000, 0x0002FFFF, m.biosTail, nullptr, nullptr, nullptr);

    space.MapRead(0x01200000, 0x0120FFFF, nullptr, InputRead8, InputRead16, InputRead32);
    space.MapWrite(0x01280000, 0x0128FFFF, nullptr, FlashBankSelectWrite8, FlashBankSelectWrite16,
             FlashBankSelectWrite32);

    space.MapRead(0x01400000, 0x0140FFFF, m.sram, nullptr, nullptr, nullptr);
    space.MapWrite(0x01400000, 0x0140FFFF, m.sram, nullptr, nullptr, nullptr);

    // Polling the system registers costs no call; only writes have side effects.
    space.MapRead(0x01800000, 0x0180FFFF, m.systemRegisters, nullptr, nullptr, nullptr);
    space.MapWrite(0x01800000, 0x0180FFFF, nullptr, SystemWrite8, SystemWrite16, SystemWrite32);

    if (m.mainRam) {
        space.MapRead(0x02000000, 0x027FFFFF, m.mainRam, nullptr, nullptr, nullptr);
        space.MapWrite(0x02000000, 0x027FFFFF, m.mainRam, nullptr, nullptr, nullptr);
    }

    space.MapRead(0x03000000, 0x0300FFFF, nullptr, VideoRegisterRead8, VideoRegisterRead16, VideoRegisterRead32);
    space.MapWrite(0x03000000, 0x0300FFFF, nullptr, VideoRegisterWrite8, VideoRegisterWrite16,
             VideoRegisterWrite32);

    if (m.textureMemory) {
        space.MapRead(0x03800000, 0x03FFFFFF, m.textureMemory, nullptr, nullptr, nullptr);
        space.MapWrite(0x03800000, 0x03FFFFFF, m.textureMemory, nullptr, nullptr, nullptr);
    }
    if (m.frameMemory) {
        space.MapRead(0x04000000, 0x047FFFFF, m.frameMemory, nullptr, nullptr, nullptr);
        space.MapWrite(0x04000000, 0x047FFFFF, m.frameMemory, nullptr, nullptr, nullptr);
    }

    // The sound controller's handlers (sound/sound_registers.cpp).
    space.MapRead(0x04800000, 0x0480FFFF, nullptr, SoundRead8, SoundRead16, SoundRead32);
    space.MapWrite(0x04800000, 0x0480FFFF, nullptr, SoundWrite8, SoundWrite16, SoundWrite32);

    // The window's reads follow the bank selected (ShowFlashWindow).
    space.MapWrite(FLASH_WINDOW_BASE, FLASH_WINDOW_BASE + FLASH_BANK_SIZE - 1, nullptr, FlashWrite8,
                   FlashWrite16, FlashWrite32);
    ShowFlashWindow(board);
}
