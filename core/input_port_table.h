#pragma once
#include <cstdint>
#include <vector>

enum : uint8_t {
    PORT_ACTIVE_LOW = 0x01,
    PORT_GROUP_A = 0x02,
    PORT_GROUP_B = 0x04,
    PORT_ANALOG = 0x08,
    PORT_LATCH = 0x10,
};

struct InputPort {
    uint8_t port;
    uint8_t mask;
    int32_t code;  // control code, analog code for PORT_ANALOG, -1 = remove at Finalize
    uint8_t flags;
    const char* name;
};

// Of the pressed controls of a group (PORT_GROUP_A, PORT_GROUP_B) only the first in the
// table's order counts in an update: one PortGroups an update.
struct PortGroups {
    bool a = false;
    bool b = false;
    // True when a pressed control with these flags counts; its groups are taken then.
    bool Take(uint8_t flags) {
        if (flags & PORT_GROUP_A) {
            if (a) return false;
            a = true;
        }
        if (flags & PORT_GROUP_B) {
            if (b) return false;
            b = true;
        }
        return true;
    }
};

// A pressed control in its port byte: its bits cleared when active low, set otherwise.
inline void PressPort(uint8_t& port, const InputPort& entry) {
    if (entry.flags & PORT_ACTIVE_LOW)
        port &= static_cast<uint8_t>(~entry.mask);
    else
        port |= entry.mask;
}

// A machine's controls in the order of the mapping files (the board's 40: BoardControls in
// board/board_romsets.h).
class InputPortTable {
public:
    std::vector<InputPort> entries;
    uint8_t idleBits[8] = {};

    InputPortTable() = default;                                // no controls
    explicit InputPortTable(std::vector<InputPort> controls);  // these, then Finalize
    virtual ~InputPortTable() = default;
    virtual void Finalize();
};
