#pragma once
#include <cstdint>

class InputPortTable;
class Session;
struct InputPort;

// The emulator's own keys beside the classic ones, as PlaySettings maps them: fast-forward
// while held, rewind while held, a screenshot on the press. A key that a game control is
// mapped to stays the game's: the hotkey on it does nothing.
void HandlePlayHotkeys(Session& session);

// The game control mapped to keyboard key `key`, or null when there is none (or key is 0).
const InputPort* GameControlOnKey(const InputPortTable* table, uint8_t key);
