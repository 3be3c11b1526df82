// The video register page at 0x03000000: plain storage in the video register block, except
// for 16-bit accesses of VREG_PENDING. A game queues a frame by writing 1 there (which
// counts up) and waits by polling it; the polling is what the idle detector watches.
#include <cstring>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"

namespace {

uint8_t* VideoRegister(uint32_t address) { return boardMemory.videoRegisters + (address & 0xFFFF); }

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

uint8_t VideoRegisterRead8(uint32_t address) { return *VideoRegister(address); }

uint16_t VideoRegisterRead16(uint32_t address) {
    if ((address & 0xFFFF) == VREG_PENDING) IdleDetector();
    uint16_t v;
    std::memcpy(&v, VideoRegister(address), 2);
    return v;
}

uint32_t VideoRegisterRead32(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, VideoRegister(address), 4);
    return v;
}

void VideoRegisterWrite8(uint32_t address, uint8_t value) { *VideoRegister(address) = value; }

void VideoRegisterWrite16(uint32_t address, uint16_t value) {
    uint8_t* p = VideoRegister(address);
    if ((address & 0xFFFF) == VREG_PENDING && value == 1) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        value = static_cast<uint16_t>(v + 1);
    }
    std::memcpy(p, &value, 2);
}

void VideoRegisterWrite32(uint32_t address, uint32_t value) {
    std::memcpy(VideoRegister(address), &value, 4);
}
