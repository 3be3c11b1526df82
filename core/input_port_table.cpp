#include "core/input_port_table.h"

#include <algorithm>

namespace {
constexpr uint8_t L = PORT_ACTIVE_LOW;
constexpr uint8_t A = PORT_ACTIVE_LOW | PORT_GROUP_A;
constexpr uint8_t B = PORT_ACTIVE_LOW | PORT_GROUP_B;

const InputPort kBoardControls[] = {
    {1, 0x01, 0x0C8, B, "Player 1 Up"},
    {1, 0x04, 0x0D0, B, "Player 1 Down"},
    {1, 0x10, 0x0CB, A, "Player 1 Left"},
    {1, 0x40, 0x0CD, A, "Player 1 Right"},
    {0, 0x01, 0x02C, L, "Player 1 Button 1"},
    {0, 0x04, 0x02D, L, "Player 1 Button 2"},
    {0, 0x10, 0x02E, L, "Player 1 Button 3"},
    {0, 0x40, 0x02F, L, "Player 1 Button 4"},
    {4, 0x01, 0x002, L, "Player 1 Start"},
    {4, 0x10, 0x006, L, "Player 1 Coin"},
    {1, 0x02, 0x102, L, "Player 2 Up"},
    {1, 0x08, 0x103, L, "Player 2 Down"},
    {1, 0x20, 0x100, L, "Player 2 Left"},
    {1, 0x80, 0x101, L, "Player 2 Right"},
    {0, 0x02, 0x110, L, "Player 2 Button 1"},
    {0, 0x08, 0x120, L, "Player 2 Button 2"},
    {0, 0x20, 0x130, L, "Player 2 Button 3"},
    {0, 0x80, 0x140, L, "Player 2 Button 4"},
    {4, 0x02, 0x003, L, "Player 2 Start"},
    {4, 0x20, 0x007, L, "Player 2 Coin"},
    {3, 0x01, 0x202, B, "Player 3 Up"},
    {3, 0x04, 0x203, B, "Player 3 Down"},
    {3, 0x10, 0x200, A, "Player 3 Left"},
    {3, 0x40, 0x201, A, "Player 3 Right"},
    {2, 0x01, 0x210, L, "Player 3 Button 1"},
    {2, 0x04, 0x220, L, "Player 3 Button 2"},
    {2, 0x10, 0x230, L, "Player 3 Button 3"},
    {2, 0x40, 0x240, L, "Player 3 Button 4"},
    {4, 0x04, 0x004, L, "Player 3 Start"},
    {3, 0x02, 0x302, L, "Player 4 Up"},
    {3, 0x08, 0x303, L, "Player 4 Down"},
    {3, 0x20, 0x300, L, "Player 4 Left"},
    {3, 0x80, 0x301, L, "Player 4 Right"},
    {2, 0x02, 0x310, L, "Player 4 Button 1"},
    {2, 0x08, 0x320, L, "Player 4 Button 2"},
    {2, 0x20, 0x330, L, "Player 4 Button 3"},
    {2, 0x80, 0x340, L, "Player 4 Button 4"},
    {4, 0x08, 0x005, L, "Player 4 Start"},
    {4, 0x40, 0x03B, L, "Service"},
    {4, 0x80, 0x03C, L, "Test"},
};
}  // namespace

InputPortTable::InputPortTable() : entries(std::begin(kBoardControls), std::end(kBoardControls)) {
    Finalize();
}

void InputPortTable::Finalize() {
    std::fill(std::begin(idleBits), std::end(idleBits), 0);
    for (const InputPort& entry : entries) {
        if ((entry.flags & PORT_ACTIVE_LOW) && !(entry.flags & PORT_LATCH) && entry.port < 8)
            idleBits[entry.port] |= entry.mask;
    }
    std::erase_if(entries, [](const InputPort& entry) { return entry.code == -1; });
}
