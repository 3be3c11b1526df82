// The register pages of the board's video controller (0x03000000) and sound controller
// (0x04800000): the handlers the memory map installs, which reach the device through the
// board. The video page carries the board's idle detector: a game queues a frame by
// writing 1 to VREG_PENDING and waits by polling it, and the polling is what it watches.
#include "board/board_machine.h"
#include "board/board_peripherals.h"

namespace {

VideoController& Video(void* board) { return BoardOf(board).video; }
SoundController& Sound(void* board) { return BoardOf(board).sound; }

// Sixteen polls in a slice with no interrupt pending: the game is only waiting, so the
// rest of the slice is dropped. A pending interrupt will be delivered at the slice's end,
// which is what the game waits for.
void IdleDetector(BoardMachine& board) {
    BoardMemory& m = board.memory;
    if (m.idleReadCount < 0xFFFFFFFFu) ++m.idleReadCount;
    if (m.idleReadCount >= IDLE_READ_LIMIT && m.SystemRegister32(REG_INT_PENDING) == 0)
        board.cpu.stopRequest = 1;
}

// A write to a register page is said to the marks first (see BoardMachine::statePages).
template <typename T>
void WritingRegister(void* board, uint8_t* registers, uint32_t address) {
    BoardOf(board).statePages.Writing(registers + (address & 0xFFFF), sizeof(T));
}

}  // namespace

uint8_t VideoRegisterRead8(void* board, uint32_t address) { return Video(board).Read8(address); }

uint16_t VideoRegisterRead16(void* board, uint32_t address) {
    if ((address & 0xFFFF) == VREG_PENDING) IdleDetector(BoardOf(board));
    return Video(board).Read16(address);
}

uint32_t VideoRegisterRead32(void* board, uint32_t address) { return Video(board).Read32(address); }
void VideoRegisterWrite8(void* board, uint32_t address, uint8_t value) {
    WritingRegister<uint8_t>(board, Video(board).registers, address);
    Video(board).Write8(address, value);
}
void VideoRegisterWrite16(void* board, uint32_t address, uint16_t value) {
    WritingRegister<uint16_t>(board, Video(board).registers, address);
    Video(board).Write16(address, value);
}
void VideoRegisterWrite32(void* board, uint32_t address, uint32_t value) {
    WritingRegister<uint32_t>(board, Video(board).registers, address);
    Video(board).Write32(address, value);
}

uint8_t SoundRead8(void* board, uint32_t address) { return Sound(board).Read8(address); }
uint16_t SoundRead16(void* board, uint32_t address) { return Sound(board).Read16(address); }
uint32_t SoundRead32(void* board, uint32_t address) { return Sound(board).Read32(address); }
void SoundWrite8(void* board, uint32_t address, uint8_t value) {
    WritingRegister<uint8_t>(board, Sound(board).registers, address);
    Sound(board).Write8(address, value);
}
void SoundWrite16(void* board, uint32_t address, uint16_t value) {
    WritingRegister<uint16_t>(board, Sound(board).registers, address);
    Sound(board).Write16(address, value);
}
void SoundWrite32(void* board, uint32_t address, uint32_t value) {
    WritingRegister<uint32_t>(board, Sound(board).registers, address);
    Sound(board).Write32(address, value);
}
