#include "board/board_machine.h"

// The board's sound operations. Stand-ins until the sound controller lands.
int32_t BoardMachine::OpenSound() { return 744; }
bool BoardMachine::CloseSound() { return true; }
bool BoardMachine::UpdateSound() { return true; }
