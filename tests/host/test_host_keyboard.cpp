// The window's key events as DirectInput key codes.
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "host/input/host_keyboard.h"
#include "host/input/input_devices.h"
#include "platform/key_codes.h"
#include "session/input_state.h"

namespace {

TEST(HostKeyboard, ScanCodesFirstThenQtKeys) {
    struct Case {
        uint32_t scanCode;  // X11 / Wayland native scan code
        int qtKey;
        uint8_t dik;
    };
    const Case cases[] = {
        {29 + 8, Qt::Key_Control, 0x1D},
        {97 + 8, Qt::Key_Control, 0x9D},
        {42 + 8, Qt::Key_Shift, 0x2A},
        {54 + 8, Qt::Key_Shift, 0x36},
        {56 + 8, Qt::Key_Alt, 0x38},
        {100 + 8, Qt::Key_AltGr, 0xB8},
        {28 + 8, Qt::Key_Return, 0x1C},
        {96 + 8, Qt::Key_Enter, 0x9C},
        {103 + 8, Qt::Key_Up, 0xC8},
        {108 + 8, Qt::Key_Down, 0xD0},
        {105 + 8, Qt::Key_Left, 0xCB},
        {106 + 8, Qt::Key_Right, 0xCD},
        {119 + 8, Qt::Key_Pause, 0xC5},
        {78 + 8, Qt::Key_Plus, 0x4E},
        {74 + 8, Qt::Key_Minus, 0x4A},
        {87 + 8, Qt::Key_F11, 0x57},
        {68 + 8, Qt::Key_F10, 0x44},
        {6 + 8, Qt::Key_5, 0x06},
        {98 + 8, Qt::Key_Slash, 0xB5},
        {111 + 8, Qt::Key_Delete, 0xD3},
        {70 + 8, Qt::Key_ScrollLock, 0x46},
        // No scan code (offscreen, synthetic events): the Qt key decides.
        {0, Qt::Key_A, 0x1E},
        {0, Qt::Key_M, 0x32},
        {0, Qt::Key_0, 0x0B},
        {0, Qt::Key_F10, 0x44},
        {0, Qt::Key_Up, 0xC8},
        {0, Qt::Key_Control, 0x1D},
        {0, Qt::Key_Escape, 0x01},
        {0, Qt::Key_Plus, 0x4E},
        {0, Qt::Key_Pause, 0xC5},
        // A scan code without a key falls back as well.
        {84 + 8, Qt::Key_Space, 0x39},
        {300, Qt::Key_Space, 0x39},
    };
    KeyboardState keyboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scanCode << " " << c.qtKey);
        keyboard.ReleaseAll();
        HostKeyEvent(keyboard, c.scanCode, c.qtKey, true);
        EXPECT_EQ(keyboard.held[c.dik], 0x80);
        EXPECT_EQ(std::count(std::begin(keyboard.held), std::end(keyboard.held), 0x80), 1);
        HostKeyEvent(keyboard, c.scanCode, c.qtKey, false);
        EXPECT_EQ(keyboard.held[c.dik], 0);
    }
    HostKeyEvent(keyboard, 0, Qt::Key_unknown, true);
    EXPECT_EQ(std::count(std::begin(keyboard.held), std::end(keyboard.held), 0), 256);
    HostKeyEvent(keyboard, 30 + 8, 0, true);
    HostKeyEvent(keyboard, 57 + 8, 0, true);
    keyboard.ReleaseAll();  // focus lost: nothing sticks
    EXPECT_EQ(std::count(std::begin(keyboard.held), std::end(keyboard.held), 0), 256);
}

// What an input update sees of the keys the window reported since the one before.
TEST(HostKeyboard, APressSinceTheLastUpdateCountsForThatUpdate) {
    struct Event {
        uint8_t key;
        bool pressed;
    };
    struct Case {
        const char* what;
        std::vector<Event> before;   // events before the first update
        std::vector<Event> between;  // events between the first and the second
        uint8_t first, second;       // DIK_PAUSE in each update
    };
    const Case cases[] = {
        {"tap inside one frame", {{DIK_PAUSE, true}, {DIK_PAUSE, false}}, {}, 0x80, 0},
        {"held across both", {{DIK_PAUSE, true}}, {}, 0x80, 0x80},
        {"released between", {{DIK_PAUSE, true}}, {{DIK_PAUSE, false}}, 0x80, 0},
        {"tapped twice, then again",
         {{DIK_PAUSE, true}, {DIK_PAUSE, false}, {DIK_PAUSE, true}, {DIK_PAUSE, false}},
         {{DIK_PAUSE, true}, {DIK_PAUSE, false}},
         0x80,
         0x80},
        {"another key only", {{DIK_F3, true}, {DIK_F3, false}}, {}, 0, 0},
    };
    KeyboardState keyboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard.ReleaseAll();
        InputState state;
        state.keyboard = &keyboard;
        for (const Event& e : c.before) keyboard.Set(e.key, e.pressed);
        PollInput(&state);
        EXPECT_EQ(state.keys[DIK_PAUSE], c.first);
        for (const Event& e : c.between) keyboard.Set(e.key, e.pressed);
        PollInput(&state);
        EXPECT_EQ(state.keys[DIK_PAUSE], c.second);
    }
    // Focus lost: a tap not yet seen is dropped with the held keys.
    keyboard.Set(DIK_PAUSE, true);
    keyboard.Set(DIK_PAUSE, false);
    keyboard.ReleaseAll();
    InputState state;
    state.keyboard = &keyboard;
    PollInput(&state);
    EXPECT_EQ(state.keys[DIK_PAUSE], 0);
}

}  // namespace
