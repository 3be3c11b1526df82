/*
 * Derives each port's idle byte from its active-low, unlatched controls, then drops the controls
 * whose code is -1.
 */
#include "core/input_port_table.h"

#include <algorithm>
#include <utility>

InputPortTable::InputPortTable(std::vector<InputPort> controls) : entries(std::move(controls)) { Finalize(); }

void InputPortTable::Finalize() {
    std::fill(std::begin(idleBits), std::end(idleBits), 0);
    for (const InputPort& entry : entries) {
        if ((entry.flags & PORT_ACTIVE_LOW) && !(entry.flags & PORT_LATCH) && entry.port < 8)
            idleBits[entry.port] |= entry.mask;
    }
    // Comes last, so a removed control still counts in idleBits.
    std::erase_if(entries, [](const InputPort& entry) { return entry.code == -1; });
}
