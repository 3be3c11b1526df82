#pragma once

class Debugger;
class Machine;

// The debugger of a machine, which lives above the machine and attaches to its processor and
// address space: made on first use and kept as long as the machine (the machine holds it as
// its processor's debug hook, and lets it go first). Null for a machine without a processor
// to debug.
Debugger* MachineDebugger(Machine& machine);
// The same without making one: null until MachineDebugger made it.
Debugger* AttachedDebugger(const Machine& machine);
