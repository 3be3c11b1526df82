#pragma once

// The registrations that run once at program start, before the command line is looked at:
// the machine allocation list, the "velkor" driver, the input port table and the three
// romsets, in that order. Safe to call more than once (later calls do nothing).
void StartupRegistrations();
