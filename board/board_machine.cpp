#include "board/board_machine.h"

#include "board/board_memory.h"

BoardMemory boardMemory;
BoardMachine* currentBoard = nullptr;

// Stand-in operations until the board lands: every operation succeeds and does nothing.
bool BoardMachine::Init() {
    currentBoard = this;
    return true;
}
bool BoardMachine::RunFrame() { return true; }
bool BoardMachine::SaveNvram() { return true; }
void BoardMachine::Reset() {}

Machine* CreateBoardMachine() { return new BoardMachine(); }
