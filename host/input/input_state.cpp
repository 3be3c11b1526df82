#include "host/input/input_state.h"

#include <cstring>

#include "core/input_port_table.h"
#include "host/input/host_keyboard.h"

// Stand-in input until the real devices land: the keyboard state only, ports left idle.
bool OpenInput(InputPortTable* portTable, Machine* machine, App* app, InputState* state) {
    state->app = app;
    state->machine = machine;
    state->portTable = portTable;
    return true;
}

void CloseInput(InputState*) {}

void PollInput(InputState* state) { std::memcpy(state->keys, hostKeyState, sizeof state->keys); }

void UpdateInput(InputState* state) {
    PollInput(state);
    if (state->portTable) std::memcpy(state->ports, state->portTable->idleBits, 8);
    std::memcpy(state->keysPrevious, state->keys, sizeof state->keys);
}
