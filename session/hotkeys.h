#pragma once
#include <cstdint>

#include "core/control_code.h"
#include "core/state_file.h"

class InputPortTable;
struct InputPort;
struct InputState;

// What a confirmed load of slot %d shows (a format for the slot number).
const char* StateLoadMessage(StateLoadResult result);

// A key the hotkeys hold (pressed with the modifier of a hotkey bound to it, until it is let
// go): a control mapped to it reads as released.
bool KeyTakenByHotkeys(const InputState& state, uint8_t key);

// The digital game control mapped to `code`, or null when there is none (or code is 0).
const InputPort* GameControlOn(const InputPortTable* table, ControlCode code);
