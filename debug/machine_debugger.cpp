/*
 * Finds a machine's debugger through a checked cast to the board type, so that other kinds of
 * machine yield null.
 */
#include "debug/machine_debugger.h"

#include <memory>

#include "board/board_machine.h"
#include "debug/debugger.h"

Debugger* MachineDebugger(Machine& machine) {
    auto* board = dynamic_cast<BoardMachine*>(&machine);
    if (!board) return nullptr;
    // Built only while the slot is empty, so later calls return the same object.
    if (!board->debugger) board->debugger = std::make_unique<Debugger>(board->cpu, board->space);
    return static_cast<Debugger*>(board->debugger.get());
}

Debugger* AttachedDebugger(const Machine& machine) {
    const auto* board = dynamic_cast<const BoardMachine*>(&machine);
    return board ? static_cast<Debugger*>(board->debugger.get()) : nullptr;
}
