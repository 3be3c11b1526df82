#include "host/input/key_translation.h"

#include <QtCore/qnamespace.h>

namespace {

// Linux key codes 1..83 and 86..88 are the set-1 scan codes themselves; the rest, the keys
// that the PC keyboard sends with an E0 prefix and a few national keys, go through this list.
struct KeyPair {
    uint16_t linuxKey;
    uint8_t dik;
};

const KeyPair kLinuxExtended[] = {
    {89, 0x73},   // Ro
    {90, 0x70},   // Katakana
    {91, 0x70},   // Hiragana
    {92, 0x79},   // Henkan (Convert)
    {93, 0x70},   // Katakana/Hiragana (Kana)
    {94, 0x7B},   // Muhenkan (No Convert)
    {95, 0xB3},   // keypad JP comma
    {96, 0x9C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad /
    {99, 0xB7},   // SysRq / Print Screen
    {100, 0xB8},  // right Alt
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // Page Up
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // Page Down
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {113, 0xA0},  // Mute
    {114, 0xAE},  // Volume down
    {115, 0xB0},  // Volume up
    {116, 0xDE},  // Power
    {117, 0x8D},  // keypad =
    {119, 0xC5},  // Pause
    {121, 0xB3},  // keypad comma
    {124, 0x7D},  // Yen
    {125, 0xDB},  // left Windows
    {126, 0xDC},  // right Windows
    {127, 0xDD},  // Menu (Apps)
    {128, 0xE8},  // Stop (web)
    {140, 0xA1},  // Calculator
    {142, 0xDF},  // Sleep
    {143, 0xE3},  // Wake
    {155, 0xEC},  // Mail
    {156, 0xE6},  // Bookmarks (web favourites)
    {157, 0xEB},  // Computer
    {158, 0xEA},  // Back (web)
    {159, 0xE9},  // Forward (web)
    {163, 0x99},  // Next track
    {164, 0xA2},  // Play/Pause
    {165, 0x90},  // Previous track
    {166, 0xA4},  // Stop (media)
    {172, 0xB2},  // Home page (web)
    {173, 0xE7},  // Refresh (web)
    {183, 0x64},  // F13
    {184, 0x65},  // F14
    {185, 0x66},  // F15
    {217, 0xE5},  // Search (web)
    {226, 0xED},  // Media select
};

// Keys outside the letter, digit and F1-F10 runs.
struct QtKeyPair {
    int qtKey;
    uint8_t dik;
};

const QtKeyPair kQtKeys[] = {
    {Qt::Key_0, 0x0B},           {Qt::Key_F11, 0x57},          {Qt::Key_F12, 0x58},
    {Qt::Key_F13, 0x64},         {Qt::Key_F14, 0x65},          {Qt::Key_F15, 0x66},
    {Qt::Key_Escape, 0x01},      {Qt::Key_Minus, 0x0C},        {Qt::Key_Equal, 0x0D},
    {Qt::Key_Backspace, 0x0E},   {Qt::Key_Tab, 0x0F},          {Qt::Key_Backtab, 0x0F},
    {Qt::Key_BracketLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B}, {Qt::Key_Return, 0x1C},
    {Qt::Key_Control, 0x1D},     {Qt::Key_Semicolon, 0x27},    {Qt::Key_Apostrophe, 0x28},
    {Qt::Key_QuoteLeft, 0x29},   {Qt::Key_Shift, 0x2A},        {Qt::Key_Backslash, 0x2B},
    {Qt::Key_Comma, 0x33},       {Qt::Key_Period, 0x34},       {Qt::Key_Slash, 0x35},
    {Qt::Key_Asterisk, 0x37},    {Qt::Key_Alt, 0x38},          {Qt::Key_Space, 0x39},
    {Qt::Key_CapsLock, 0x3A},    {Qt::Key_NumLock, 0x45},      {Qt::Key_ScrollLock, 0x46},
    {Qt::Key_Plus, 0x4E},        {Qt::Key_Enter, 0x9C},        {Qt::Key_AltGr, 0xB8},
    {Qt::Key_Print, 0xB7},       {Qt::Key_SysReq, 0xB7},       {Qt::Key_Pause, 0xC5},
    {Qt::Key_Home, 0xC7},        {Qt::Key_Up, 0xC8},           {Qt::Key_PageUp, 0xC9},
    {Qt::Key_Left, 0xCB},        {Qt::Key_Right, 0xCD},        {Qt::Key_End, 0xCF},
    {Qt::Key_Down, 0xD0},        {Qt::Key_PageDown, 0xD1},     {Qt::Key_Insert, 0xD2},
    {Qt::Key_Delete, 0xD3},      {Qt::Key_Meta, 0xDB},         {Qt::Key_Menu, 0xDD},
};

struct LinuxTable {
    uint8_t fromLinux[256] = {};
    LinuxTable() {
        for (uint32_t key = 1; key <= 0x58; ++key) {
            if (key != 0x54 && key != 0x55) fromLinux[key] = static_cast<uint8_t>(key);
        }
        for (const KeyPair& pair : kLinuxExtended) fromLinux[pair.linuxKey] = pair.dik;
    }
};

}  // namespace

uint8_t DikFromLinuxKey(uint32_t linuxKey) {
    static const LinuxTable table;
    return linuxKey < 256 ? table.fromLinux[linuxKey] : 0;
}

uint8_t DikFromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[qtKey - Qt::Key_A];
    }
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return static_cast<uint8_t>(0x02 + (qtKey - Qt::Key_1));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return static_cast<uint8_t>(0x3B + (qtKey - Qt::Key_F1));
    for (const QtKeyPair& pair : kQtKeys) {
        if (pair.qtKey == qtKey) return pair.dik;
    }
    return 0;
}
