#pragma once

struct InputState;

// Rebuilds the eight port bytes and the analog values from the romset's port table, the
// control codes and the polled keyboard and joysticks: the idle bits, then every entry in
// table order, the first pressed entry of each direction group winning, latches flipping on
// a key edge. Latch states live in the table, so they outlast the romset.
void UpdatePorts(InputState& state);
