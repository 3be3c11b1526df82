#include "board/board_machine.h"

// Stand-in operations until the board lands: every operation succeeds and does nothing.
bool BoardMachine::Init() { return true; }
bool BoardMachine::RunFrame() { return true; }
int BoardMachine::RenderFrame() { return 1; }
void BoardMachine::SkipFrame() {}
bool BoardMachine::SaveNvram() { return true; }
void BoardMachine::Reset() {}
bool BoardMachine::OpenVideo() { return true; }
bool BoardMachine::CloseVideo() { return true; }
int32_t BoardMachine::OpenSound() { return 744; }
bool BoardMachine::CloseSound() { return true; }
bool BoardMachine::UpdateSound() { return true; }

Machine* CreateBoardMachine() { return new BoardMachine(); }
