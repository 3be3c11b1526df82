/*
 * Works out the port bytes and analog values afresh at each update. Ports start from the table's
 * idle bits, then each entry either stores an axis value or, when its control is active, changes
 * its port's bits. Only latches carry over from one update to the next, in the entry's own
 * PORT_ACTIVE_LOW flag.
 */
#include "session/port_update.h"

#include <algorithm>
#include <cstring>

#include "core/input_port_table.h"
#include "session/hotkeys.h"
#include "session/input_state.h"

namespace {

uint16_t AnalogPortValue(const InputState& state, AnalogCode code) {
    // A slot without a joystick reads its zero-filled state, like any other absent axis.
    const uint32_t v = AxisValue(&state, code.Joystick() - 1, code.Axis());
    const uint32_t min = code.Minimum();
    const uint32_t max = code.Maximum();
    uint32_t value;
    if (v < min) {
        value = 0;
    } else if (v > max) {
        value = 0xFFFF;
    } else if (max == min) {
        value = 0;
    } else {
        // With a range of 0 to 255, 128 gives 32896, while 255 gives 65536, one too many for 16
        // bits, hence the min.
        double scaled = static_cast<double>(v - min) * 65536.0 / static_cast<double>(max - min);
        value = std::min(static_cast<uint32_t>(scaled), 0xFFFFu);
    }
    if (code.Inverted()) value = 0xFFFF - value;
    return static_cast<uint16_t>(value);
}

}  // namespace

void UpdatePorts(InputState& state) {
    InputPortTable* table = state.portTable;
    if (!table) return;
    std::memcpy(state.ports, table->idleBits, sizeof state.ports);
    PortGroups groups;
    for (InputPort& entry : table->entries) {
        const uint8_t port = entry.port & 7;
        const uint32_t code = static_cast<uint32_t>(entry.code);
        // The latch's level is laid down before its key is looked at, so a flip below shows from
        // the next update on.
        if (entry.flags & PORT_LATCH) {
            if (entry.flags & PORT_ACTIVE_LOW)
                state.ports[port] |= entry.mask;
            else
                state.ports[port] &= static_cast<uint8_t>(~entry.mask);
        }
        if (entry.flags & PORT_ANALOG) {
            state.analog[port] = AnalogPortValue(state, AnalogCode{code});
            continue;
        }
        if (!IsControlActive(&state, code)) continue;
        // Tested before the group is taken, so a key the hotkeys claim does not shut out another
        // entry of its group.
        if (IsKeyCode(code) && KeyTakenByHotkeys(state, static_cast<uint8_t>(code))) continue;
        if (!groups.Take(entry.flags)) continue;
        if (entry.flags & PORT_LATCH) {
            // Latches follow keyboard keys only: a joystick code has no key edge.
            if (IsKeyCode(code) && KeyEdge(state, ControlCode{code}.KeyCode()))
                entry.flags ^= PORT_ACTIVE_LOW;
        } else {
            PressPort(state.ports[port], entry);
        }
    }
}
