#pragma once
#include <cstdint>

#include "session/keyboard_state.h"

// A key event of a window into a keyboard state: the native scan code and the Qt key code
// taken to a DirectInput key code.
void HostKeyEvent(KeyboardState& keyboard, uint32_t nativeScanCode, int qtKey, bool pressed);
