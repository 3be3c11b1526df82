#include "host/input/host_keyboard.h"

#include <cstring>

uint8_t hostKeyState[256];

// Linux scan codes below 0x59 match the DirectInput codes one to one.
void HostKeyEvent(uint32_t nativeScanCode, int, bool pressed) {
    uint32_t code = nativeScanCode >= 8 ? nativeScanCode - 8 : 0;
    if (code == 0 || code >= 0x59) return;
    hostKeyState[code] = pressed ? 0x80 : 0;
}

void HostKeyReleaseAll() { std::memset(hostKeyState, 0, sizeof hostKeyState); }
