/*
 * Turns the pads' button masks into the board's port bytes. The constructor matches the names in
 * the port table against the fixed control lists once, and keeps a binding and a front-end
 * descriptor for each match. Ports then works from the bindings alone, without comparing names.
 * Bindings point at the table's entries, which must therefore stay in place as long as the map is
 * used.
 */
#include "libretro/retro_pad_map.h"

#include <cstdio>
#include <cstring>

#include "core/input_port_table.h"

namespace {

struct PadControl {
    const char* name;
    unsigned button;
};

// The controls each player has, by what follows "Player N " in their names.
constexpr PadControl PLAYER_CONTROLS[] = {
    {"Up", RETRO_DEVICE_ID_JOYPAD_UP},       {"Down", RETRO_DEVICE_ID_JOYPAD_DOWN},
    {"Left", RETRO_DEVICE_ID_JOYPAD_LEFT},   {"Right", RETRO_DEVICE_ID_JOYPAD_RIGHT},
    {"Button 1", RETRO_DEVICE_ID_JOYPAD_B},  {"Button 2", RETRO_DEVICE_ID_JOYPAD_A},
    {"Button 3", RETRO_DEVICE_ID_JOYPAD_Y},  {"Button 4", RETRO_DEVICE_ID_JOYPAD_X},
    {"Start", RETRO_DEVICE_ID_JOYPAD_START}, {"Coin", RETRO_DEVICE_ID_JOYPAD_SELECT},
};

// The board's own controls, on player 1's pad: on L2 and R2, or on L and R.
constexpr PadControl BOARD_CONTROLS[2][2] = {
    {{"Service", RETRO_DEVICE_ID_JOYPAD_L2}, {"Test", RETRO_DEVICE_ID_JOYPAD_R2}},
    {{"Service", RETRO_DEVICE_ID_JOYPAD_L}, {"Test", RETRO_DEVICE_ID_JOYPAD_R}},
};

// Matches the whole name, so "Button 10" does not find "Button 1". The result points into a
// constant array and stays valid.
template <size_t N>
const PadControl* Find(const PadControl (&controls)[N], const char* name) {
    for (const PadControl& c : controls)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

}  // namespace

RetroPadMap::RetroPadMap(const InputPortTable& portTable, bool boardControlsOnShoulders)
    : table(portTable), onShoulders(boardControlsOnShoulders) {
    for (const InputPort& entry : table.entries) {
        // Pads drive the plain digital controls, all that the board's table has.
        if (!entry.name || (entry.flags & (PORT_ANALOG | PORT_LATCH))) continue;
        unsigned player = 0;
        int consumed = 0;
        const PadControl* control = nullptr;
        // For "Player 2 Button 1", %u reads 2 and %n stores 9, leaving "Button 1" to look up;
        // player then becomes 1, counted from 0. %n does not add to sscanf's result, hence the
        // separate test of consumed. A player number outside 1 to PLAYERS goes to the board
        // controls, matches none and is dropped.
        if (std::sscanf(entry.name, "Player %u %n", &player, &consumed) == 1 && consumed > 0 && player >= 1 &&
            player <= PLAYERS) {
            control = Find(PLAYER_CONTROLS, entry.name + consumed);
            player -= 1;
        } else {
            control = Find(BOARD_CONTROLS[onShoulders], entry.name);
            player = 0;
        }
        if (!control) continue;
        bindings.push_back({&entry, player, control->button});
        descriptors.push_back({player, RETRO_DEVICE_JOYPAD, 0, control->button, entry.name});
    }
    descriptors.push_back({0, 0, 0, 0, nullptr});
}

// Starts from the idle bits on each call, so a released button needs no handling of its own.
void RetroPadMap::Ports(const uint16_t (&buttons)[PLAYERS], uint8_t (&ports)[8]) const {
    std::memcpy(ports, table.idleBits, sizeof ports);
    PortGroups groups;
    for (const Binding& b : bindings) {
        // Button id 8 tests mask 0x100. Released buttons are passed over before groups is asked,
        // so they never take a group.
        if (!(buttons[b.player] & (1u << b.button))) continue;
        const InputPort& entry = *b.entry;
        if (groups.Take(entry.flags)) PressPort(ports[entry.port & 7], entry);
    }
}
