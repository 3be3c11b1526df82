#pragma once

struct InputState;

// Rebuilds the eight port bytes and the analog values from the romset's port table, the
// control codes and the polled keyboard and joysticks: the idle bits, then every entry in
// table order, the first pressed entry of each direction group winning, latches flipping on
// a key edge. Latch states live in the table, the machine's own copy, so they last as long
// as the load.
void UpdatePorts(InputState& state);
