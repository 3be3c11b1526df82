#pragma once
#include <cstdint>

class InputPortTable;
struct InputPort;

// The game control mapped to keyboard key `key`, or null when there is none (or key is 0).
const InputPort* GameControlOnKey(const InputPortTable* table, uint8_t key);
