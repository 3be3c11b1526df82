/*
 * Translates host key numbers, either Linux key codes or Qt key values, into one-byte DirectInput
 * key codes, and gives those codes display names. The Linux translation and the names share one
 * pair of 256-entry tables, filled from the two lists below on first use and only read afterwards.
 * The Qt translation needs no tables from there: it works by ranges and a switch, and knows less
 * about which physical key was pressed. In both translations 0 means that the key has no code, so
 * callers have to treat 0 as no key.
 */
#include "host/input/key_codes.h"

#include <QtCore/qnamespace.h>

namespace {

// Linux key codes 1..83 and 86..88 are the set-1 scan codes themselves; the rest, the keys
// that the PC keyboard sends with an E0 prefix and a few national keys, go through this list.
struct KeyPair {
    // Used unchecked as an index into a 256-entry table, so an entry must stay below 256 even
    // though the type allows more.
    uint16_t linuxKey;
    uint8_t dik;
};

// Several Linux keys may share one code: 90, 91 and 93 all become 0x70, and 95 and 121 both become
// 0xB3. The translation therefore cannot be reversed to a single Linux key.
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

// The name must be a string that lives as long as the program, because only the pointer is kept
// and later handed to callers.
struct KeyName {
    uint8_t dik;
    const char* name;
};

// Order does not matter here, but each code should appear once: on a duplicate the later entry
// would replace the earlier name.
const KeyName kKeyNames[] = {
    {0x01, "Esc"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Enter"},
    {0x1D, "Left Ctrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "Left Shift"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},
    {0x37, "Num *"},
    {0x38, "Left Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Num Lock"},
    {0x46, "Scroll Lock"},
    {0x47, "Num 7"},
    {0x48, "Num 8"},
    {0x49, "Num 9"},
    {0x4A, "Num -"},
    {0x4B, "Num 4"},
    {0x4C, "Num 5"},
    {0x4D, "Num 6"},
    {0x4E, "Num +"},
    {0x4F, "Num 1"},
    {0x50, "Num 2"},
    {0x51, "Num 3"},
    {0x52, "Num 0"},
    {0x53, "Num Del"},
    {0x56, "< >"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x70, "Kana"},
    {0x73, "Ro"},
    {0x79, "Convert"},
    {0x7B, "No Convert"},
    {0x7D, "Yen"},
    {0x7E, "Num . (Brazil)"},
    {0x8D, "Num ="},
    {0x90, "Prev Track"},
    {0x91, "@"},
    {0x92, ":"},
    {0x93, "_"},
    {0x94, "Kanji"},
    {0x95, "Stop"},
    {0x96, "AX"},
    {0x97, "Unlabeled"},
    {0x99, "Next Track"},
    {0x9C, "Num Enter"},
    {0x9D, "Right Ctrl"},
    {0xA0, "Mute"},
    {0xA1, "Calculator"},
    {0xA2, "Play/Pause"},
    {0xA4, "Media Stop"},
    {0xAE, "Volume -"},
    {0xB0, "Volume +"},
    {0xB2, "Web Home"},
    {0xB3, "Num ,"},
    {0xB5, "Num /"},
    {0xB7, "Print Screen"},
    {0xB8, "Right Alt"},
    {0xC5, "Pause"},
    {0xC7, "Home"},
    {0xC8, "Up"},
    {0xC9, "Page Up"},
    {0xCB, "Left"},
    {0xCD, "Right"},
    {0xCF, "End"},
    {0xD0, "Down"},
    {0xD1, "Page Down"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
    {0xDB, "Left Windows"},
    {0xDC, "Right Windows"},
    {0xDD, "App Menu"},
    {0xDE, "Power"},
    {0xDF, "Sleep"},
    {0xE3, "Wake"},
    {0xE5, "Web Search"},
    {0xE6, "Web Favorites"},
    {0xE7, "Web Refresh"},
    {0xE8, "Web Stop"},
    {0xE9, "Web Forward"},
    {0xEA, "Web Back"},
    {0xEB, "My Computer"},
    {0xEC, "Mail"},
    {0xED, "Media Select"},
};

// Both lists expanded into arrays indexed by key, so that a lookup is a single read instead of a
// search.
struct Tables {
    uint8_t fromLinux[256] = {};
    const char* names[256] = {};
    Tables() {
        // Linux keys 84 and 85 are skipped and keep the 0 from the initializer, so they read as no
        // key.
        for (uint32_t key = 1; key <= 0x58; ++key) {
            if (key != 0x54 && key != 0x55) fromLinux[key] = static_cast<uint8_t>(key);
        }
        // The listed keys start at 89, above the range just filled, so neither step overwrites the
        // other.
        for (const KeyPair& pair : kLinuxExtended) fromLinux[pair.linuxKey] = pair.dik;
        // Every name starts as an empty string rather than null, which lets a caller print the
        // name of an unlisted code without a check. This has to come before the listed names are
        // stored, or it would erase them.
        for (const char*& name : names) name = "";
        for (const KeyName& entry : kKeyNames) names[entry.dik] = entry.name;
    }
};

// Built on the first call, which C++ guarantees happens once even with several threads, so callers
// do not depend on the initialization order of other globals.
const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

// Key 30 gives 0x1E (A) from the identity range and 105 gives 0xCB (Left) from the list; 300 is
// out of range and gives 0.
uint8_t DikFromLinuxKey(uint32_t linuxKey) { return linuxKey < 256 ? GetTables().fromLinux[linuxKey] : 0; }

// Never null: a code without a name gives an empty string. The uint8_t argument cannot exceed the
// table's 256 entries, so no range check is needed. The string is static and must not be freed.
const char* DikKeyName(uint8_t dik) { return GetTables().names[dik]; }

// A Qt key value does not tell left from right modifiers, nor keypad digits from the top row, so
// each such key gets one fixed code. Where the side matters, the Linux key code is the more exact
// source.
uint8_t DikFromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Indexed A to Z. A table is needed because scan codes follow the keyboard rows, not the
        // alphabet: Q is index 16 and gives 0x10, while A is index 0 and gives 0x1E.
        static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[qtKey - Qt::Key_A];
    }
    // Codes 0x02 to 0x0A run in step with 1 to 9, so 5 gives 0x06. Zero is left to the switch
    // because its code follows 9, whereas Qt places it before 1.
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return static_cast<uint8_t>(0x02 + (qtKey - Qt::Key_1));
    // F10 gives 0x3B + 9 = 0x44. The run must stop there, since 0x45 is Num Lock; F11 and later
    // have separate codes.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return static_cast<uint8_t>(0x3B + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_0: return 0x0B;
    case Qt::Key_F11: return 0x57;
    case Qt::Key_F12: return 0x58;
    case Qt::Key_F13: return 0x64;
    case Qt::Key_F14: return 0x65;
    case Qt::Key_F15: return 0x66;
    case Qt::Key_Escape: return 0x01;
    case Qt::Key_Minus: return 0x0C;
    case Qt::Key_Equal: return 0x0D;
    case Qt::Key_Backspace: return 0x0E;
    // Qt reports Shift+Tab as Backtab, which is still the same physical key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x0F;
    case Qt::Key_BracketLeft: return 0x1A;
    case Qt::Key_BracketRight: return 0x1B;
    // Qt uses Return for the main key and Enter for the keypad one, hence 0x1C here and 0x9C
    // below.
    case Qt::Key_Return: return 0x1C;
    // Control, Shift and Alt come out as the left-hand keys; of the right-hand ones only AltGr has
    // a code here, that of right Alt.
    case Qt::Key_Control: return 0x1D;
    case Qt::Key_Semicolon: return 0x27;
    case Qt::Key_Apostrophe: return 0x28;
    case Qt::Key_QuoteLeft: return 0x29;
    case Qt::Key_Shift: return 0x2A;
    case Qt::Key_Backslash: return 0x2B;
    case Qt::Key_Comma: return 0x33;
    case Qt::Key_Period: return 0x34;
    case Qt::Key_Slash: return 0x35;
    // Asterisk and Plus become the keypad keys, while Minus and Slash above become the main-block
    // ones, whichever key was really pressed.
    case Qt::Key_Asterisk: return 0x37;
    case Qt::Key_Alt: return 0x38;
    case Qt::Key_Space: return 0x39;
    case Qt::Key_CapsLock: return 0x3A;
    case Qt::Key_NumLock: return 0x45;
    case Qt::Key_ScrollLock: return 0x46;
    case Qt::Key_Plus: return 0x4E;
    case Qt::Key_Enter: return 0x9C;
    case Qt::Key_AltGr: return 0xB8;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return 0xB7;
    case Qt::Key_Pause: return 0xC5;
    case Qt::Key_Home: return 0xC7;
    case Qt::Key_Up: return 0xC8;
    case Qt::Key_PageUp: return 0xC9;
    case Qt::Key_Left: return 0xCB;
    case Qt::Key_Right: return 0xCD;
    case Qt::Key_End: return 0xCF;
    case Qt::Key_Down: return 0xD0;
    case Qt::Key_PageDown: return 0xD1;
    case Qt::Key_Insert: return 0xD2;
    case Qt::Key_Delete: return 0xD3;
    case Qt::Key_Meta: return 0xDB;
    case Qt::Key_Menu: return 0xDD;
    // Shifted symbols such as the exclamation mark have their own Qt values and end here, as does
    // any other key not listed.
    default: return 0;
    }
}
