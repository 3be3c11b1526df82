#pragma once

class InputPortTable;

// The board's 40 controls: the input port table of its romsets, which each load copies.
const InputPortTable& BoardControls();

// The registrations that run once at program start, before the command line is looked at:
// the "velkor" driver, then the three romsets of the board, in that order. The romsets and
// their tables are constant; a load copies what it changes. Safe to call more than once
// (later calls do nothing).
void StartupRegistrations();
