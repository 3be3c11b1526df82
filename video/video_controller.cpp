#include "board/board_machine.h"

// The board's video operations. Stand-ins until the display list lands.
int BoardMachine::RenderFrame() { return 1; }
void BoardMachine::SkipFrame() {}
bool BoardMachine::OpenVideo() { return true; }
bool BoardMachine::CloseVideo() { return true; }
