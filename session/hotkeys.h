#pragma once
#include <cstdint>

#include "core/state_file.h"

struct InputState;

// What a confirmed load of slot %d shows (a format for the slot number). Like every message
// but the prompts, none has an "o" at index 1 or 8, so none is taken for a prompt.
const char* StateLoadMessage(StateLoadResult result);

// While Left Ctrl is held the digit keys select state slots and nothing else: a control
// mapped to one reads as released.
bool KeyTakenByHotkeys(const InputState& state, uint8_t key);
