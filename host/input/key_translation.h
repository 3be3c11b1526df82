#pragma once
#include <cstdint>

// The window's key events in DirectInput key codes (platform/key_codes.h).

// Linux input key code (the X11 / Wayland native scan code minus 8) to DirectInput key
// code; 0 when the key has none.
uint8_t DikFromLinuxKey(uint32_t linuxKey);
// Qt key code (Qt::Key) to DirectInput key code, for events without a usable scan code;
// modifiers map to their left-hand keys. 0 when the key has none.
uint8_t DikFromQtKey(int qtKey);
