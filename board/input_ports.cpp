// The input port page at 0x01200000: the host's port bytes at fixed even addresses, 0xFF
// everywhere else. Wider reads are assembled from byte reads.
#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/host.h"

namespace {

// Without a host (a machine run by tests or tools) nothing is pressed.
uint8_t Port(void* board, int i) {
    Host* host = BoardOf(board).host;
    return host ? host->InputPort(i) : 0xFF;
}

}  // namespace

uint8_t InputRead8(void* board, uint32_t address) {
    switch (address) {
    case 0x01200000:
        return Port(board, 0);
    case 0x01200002:
        return Port(board, 1);
    case 0x01200004:
        return Port(board, 2);
    case 0x01200006:
        return Port(board, 3);
    case 0x0120000A:
        return Port(board, 4);
    default:
        return 0xFF;
    }
}

uint16_t InputRead16(void* board, uint32_t address) {
    return static_cast<uint16_t>(InputRead8(board, address + 1) << 8 | InputRead8(board, address));
}

uint32_t InputRead32(void* board, uint32_t address) {
    return static_cast<uint32_t>(InputRead8(board, address + 3)) << 24 |
           static_cast<uint32_t>(InputRead8(board, address + 2)) << 16 |
           static_cast<uint32_t>(InputRead8(board, address + 1)) << 8 | InputRead8(board, address);
}
