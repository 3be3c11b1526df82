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
void IdleDetector(BoardMachine& board) {
    BoardMemory& m = board.memory;
    if (m.idleReadCount < 0xFFFFFFFFu) ++m.idleReadCount;
    if (m.idleReadCount >= IDLE_READ_LIMIT && m.SystemRegister32(REG_INT_PENDING) == 0)
        board.cpu.stopRequest = 1;
}

uint8_t* Registers(void* board) { return BoardOf(board).memory.videoRegisters; }

}  // namespace

uint8_t VideoRegisterRead8(void* board, uint32_t address) {
    return LoadRegister<uint8_t>(Registers(board), address);
}

uint16_t VideoRegisterRead16(void* board, uint32_t address) {
    if ((address & 0xFFFF) == VREG_PENDING) IdleDetector(BoardOf(board));
    return LoadRegister<uint16_t>(Registers(board), address);
}

uint32_t VideoRegisterRead32(void* board, uint32_t address) {
    return LoadRegister<uint32_t>(Registers(board), address);
}

void VideoRegisterWrite8(void* board, uint32_t address, uint8_t value) {
    StoreRegister(Registers(board), address, value);
}

void VideoRegisterWrite16(void* board, uint32_t address, uint16_t value) {
    uint8_t* registers = Registers(board);
    if ((address & 0xFFFF) == VREG_PENDING && value == 1)
        value = static_cast<uint16_t>(LoadRegister<uint16_t>(registers, address) + 1);
    StoreRegister(registers, address, value);
}

void VideoRegisterWrite32(void* board, uint32_t address, uint32_t value) {
    StoreRegister(Registers(board), address, value);
}
