#pragma once
#include <cstdint>

// DirectInput key codes (the PC set-1 scan code, 0x80 | code for the E0-prefixed keys):
// the host key codes of the whole input subsystem. Only the ones named in code are listed.
enum : uint8_t {
    DIK_ESCAPE = 0x01,
    DIK_1 = 0x02,
    DIK_2 = 0x03,
    DIK_5 = 0x06,
    DIK_9 = 0x0A,
    DIK_0 = 0x0B,
    DIK_TAB = 0x0F,
    DIK_RETURN = 0x1C,
    DIK_LCONTROL = 0x1D,
    DIK_A = 0x1E,
    DIK_GRAVE = 0x29,
    DIK_LSHIFT = 0x2A,
    DIK_Z = 0x2C,
    DIK_RSHIFT = 0x36,
    DIK_LMENU = 0x38,
    DIK_SPACE = 0x39,
    DIK_F1 = 0x3B,
    DIK_F3 = 0x3D,
    DIK_F4 = 0x3E,
    DIK_F6 = 0x40,
    DIK_F7 = 0x41,
    DIK_F8 = 0x42,
    DIK_F9 = 0x43,
    DIK_F10 = 0x44,
    DIK_SCROLL = 0x46,
    DIK_SUBTRACT = 0x4A,
    DIK_ADD = 0x4E,
    DIK_F11 = 0x57,
    DIK_F12 = 0x58,
    DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D,
    DIK_RMENU = 0xB8,
    DIK_PAUSE = 0xC5,
    DIK_UP = 0xC8,
    DIK_LEFT = 0xCB,
    DIK_RIGHT = 0xCD,
    DIK_DOWN = 0xD0,
};

// The display name of a DirectInput key code; empty text for codes without a key.
const char* DikKeyName(uint8_t dik);
