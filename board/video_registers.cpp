// The video register page at 0x03000000: plain storage in the video register block, except
// for 16-bit accesses of VREG_PENDING. A game queues a frame by writing 1 there (which
// counts up) and waits by polling it; the polling is what the idle detector watches.
#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "board/register_block.h"

namespace {

// Sixteen polls in a slice with no interrupt pending: the game is only waiting, so the
// rest of the slice is dropped. A pending interrupt will be delivered at the slice's end,
// which is what the game waits for.
void IdleDetector() {
    if (boardMemory.idleReadCount < 0xFFFFFFFFu) ++boardMemory.idleReadCount;
    if (boardMemory.idleReadCount >= IDLE_READ_LIMIT && SystemRegister32(REG_INT_PENDING) == 0 &&
        currentBoard)
        currentBoard->cpu.stopRequest = 1;
}

}  // namespace

uint8_t VideoRegisterRead8(uint32_t address) {
    return LoadRegister<uint8_t>(boardMemory.videoRegisters, address);
}

uint16_t VideoRegisterRead16(uint32_t address) {
    if ((address & 0xFFFF) == VREG_PENDING) IdleDetector();
    return LoadRegister<uint16_t>(boardMemory.videoRegisters, address);
}

uint32_t VideoRegisterRead32(uint32_t address) {
    return LoadRegister<uint32_t>(boardMemory.videoRegisters, address);
}

void VideoRegisterWrite8(uint32_t address, uint8_t value) {
    StoreRegister(boardMemory.videoRegisters, address, value);
}

void VideoRegisterWrite16(uint32_t address, uint16_t value) {
    if ((address & 0xFFFF) == VREG_PENDING && value == 1)
        value = static_cast<uint16_t>(LoadRegister<uint16_t>(boardMemory.videoRegisters, address) + 1);
    StoreRegister(boardMemory.videoRegisters, address, value);
}

void VideoRegisterWrite32(uint32_t address, uint32_t value) {
    StoreRegister(boardMemory.videoRegisters, address, value);
}
