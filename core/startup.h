#pragma once

// The registrations that run once at program start, before the command line is looked at:
// the "velkor" driver, then the three romsets (with their input port table), in that order.
// Safe to call more than once (later calls do nothing).
void StartupRegistrations();
