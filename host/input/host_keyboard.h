#pragma once
#include <cstdint>

#include "session/keyboard_state.h"

// The keyboard as the window sees it, by DirectInput key code.
extern KeyboardState hostKeyboard;

// A key event of the main window: the native scan code and the Qt key code.
void HostKeyEvent(uint32_t nativeScanCode, int qtKey, bool pressed);
// A key event already in DirectInput terms (scripted input); code 0 is no key.
void HostKeyEventDik(uint8_t dik, bool pressed);
// The window lost the focus: no key may stick.
void HostKeyReleaseAll();
