// Joysticks through SDL virtual devices: the state layout, axis values, control codes,
// names, capture and the analog ports.
#include <SDL.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "host/input/host_keyboard.h"
#include "host/input/input_devices.h"
#include "host/input/joystick_subsystem.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/port_update.h"
#include "tests/qt_application.h"

namespace {

// Two virtual joysticks: a pad with six axes, 16 buttons and a hat, and a stick with four
// axes (no Z rotation, no Y rotation) and no hat.
class Joysticks : public testing::Test {
protected:
    // The subsystem works on `state`, which in turn points at `table` and `keyboard`. All three
    // are declared before it, so they are destroyed after it.
    InputPortTable table = BoardControls();
    KeyboardState keyboard;  // the window's
    InputState state;
    std::unique_ptr<JoystickSubsystem> joysticks;
    // CaptureControl receives a pointer to this flag, so a timer callback can raise it while the
    // capture is still waiting.
    bool quitRequested = false;
    // -1 and null mean not attached, not opened or not found. GoogleTest runs TearDown even after
    // a failed ASSERT in SetUp, and these values let it undo just the steps that succeeded.
    int padIndex = -1, stickIndex = -1;
    SDL_Joystick* pad = nullptr;
    SDL_Joystick* stick = nullptr;
    int padSlot = -1, stickSlot = -1;

    // Returns SDL's device index, or a negative number on failure. The index is a position in the
    // current device list, so it can shift when another device goes away.
    static int Attach(const char* name, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        // SDL refuses a description whose version it does not recognise, so zeroing the struct is
        // not enough.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        return SDL_JoystickAttachVirtualEx(&desc);
    }

    // Both devices are attached before the subsystem is built, so its constructor has to find
    // them: no Update call follows before the slots are searched.
    void SetUp() override {
        keyboard.ReleaseAll();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        padIndex = Attach("Velkor Test Pad", 6, 16, 1);
        ASSERT_GE(padIndex, 0) << SDL_GetError();
        stickIndex = Attach("Velkor Test Stick", 4, 2, 0);
        ASSERT_GE(stickIndex, 0) << SDL_GetError();
        // The test needs open handles of its own to move the virtual controls. SDL returns the
        // same pointer when a device is opened twice and counts the opens, so the loop below can
        // find the slots by comparing handles.
        pad = SDL_JoystickOpen(padIndex);
        stick = SDL_JoystickOpen(stickIndex);
        ASSERT_TRUE(pad && stick) << SDL_GetError();
        state.portTable = &table;
        state.keyboard = &keyboard;
        joysticks = std::make_unique<JoystickSubsystem>(state);
        // A real joystick on the test machine comes first; the codes below follow the slots.
        for (int slot = 0; slot < state.joystickCount; ++slot) {
            if (state.joysticks[slot].device == pad) padSlot = slot;
            if (state.joysticks[slot].device == stick) stickSlot = slot;
        }
        ASSERT_GE(padSlot, 0);
        ASSERT_GE(stickSlot, 0);
    }

    // The subsystem goes first, while the devices still exist. The stick is detached before the
    // pad because it was attached later: removing a device at a lower index would shift the ones
    // after it and make `stickIndex` wrong.
    void TearDown() override {
        joysticks.reset();
        if (stick) SDL_JoystickClose(stick);
        if (pad) SDL_JoystickClose(pad);
        if (stickIndex >= 0) SDL_JoystickDetachVirtual(stickIndex);
        if (padIndex >= 0) SDL_JoystickDetachVirtual(padIndex);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        keyboard.ReleaseAll();
    }

    // A capture that misses its press would wait forever: Escape ends it after two seconds.
    uint32_t Capture() {
        // The timers need an application object, and they fire because CaptureControl processes Qt
        // events while it waits. The guard lives on the stack, so it is gone once the capture
        // returns and cannot press Escape in a later step. If it does fire, the capture returns 0
        // and the test fails instead of hanging.
        EnsureQApplication();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { keyboard.Set(DIK_ESCAPE, true); });
        guard.start(2000);
        return CaptureControl(&state, &quitRequested);
    }
    // Builds a control code: the joystick number, counted from 1, sits above the low byte. In the
    // low byte a button is its number from 1 shifted left by 4, and a direction is twice the axis
    // number, plus 1 for the high end. On slot 0, the first button is 0x110 and axis 2 pushed low
    // is 0x104.
    uint32_t Pad(uint32_t low) const { return static_cast<uint32_t>(padSlot + 1) << 8 | low; }
    // Sets a 0-65535 axis value as SDL counts it.
    void SetAxis(SDL_Joystick* joystick, int sdlAxis, uint32_t value) {
        // 0 becomes -32768, 0x8000 becomes 0 and 0xFFFF becomes 32767. SDL applies the value at
        // its next joystick update, so a test must poll or capture before it can see it.
        SDL_JoystickSetVirtualAxis(joystick, sdlAxis,
                                   static_cast<Sint16>(static_cast<int32_t>(value) - 32768));
    }
    // Virtual controls keep their values until they are set again, so the table-driven tests call
    // this before each case. It covers the pad and leaves the stick alone.
    void Rest() {
        for (int axis = 0; axis < 6; ++axis) SetAxis(pad, axis, 0x8000);
        for (int button = 0; button < 16; ++button) SDL_JoystickSetVirtualButton(pad, button, 0);
        SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
    }
};

TEST_F(Joysticks, StateLayoutAndAxisValues) {
    // SDL axes 0-5 fill lX, lY, lZ, lRx, lRy, lRz; axis numbers 2 and 3 are lRz and lZ.
    const uint32_t sdlValues[6] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0xFFFF};
    // Each axis gets a different value, so two swapped axes cannot pass unnoticed.
    for (int axis = 0; axis < 6; ++axis) SetAxis(pad, axis, sdlValues[axis]);
    SDL_JoystickSetVirtualButton(pad, 3, 1);
    PollInput(&state);
    const JoystickRecord::State& s = state.joysticks[padSlot].state;
    EXPECT_EQ(s.lX, 0x0000);
    EXPECT_EQ(s.lZ, 0x2222);
    EXPECT_EQ(s.lRz, 0xFFFF);
    EXPECT_EQ(s.buttons[3], 0x80);
    EXPECT_EQ(s.buttons[2], 0x00);
    EXPECT_EQ(s.pov[0], 0xFFFFFFFFu);
    // Indexed by axis number, not by SDL axis: entry 2 is lRz (SDL axis 5, 0xFFFF) and entry 3 is
    // lZ (SDL axis 2, 0x2222). Entries 6 and 7 are the hat, centred at 0x8000.
    const uint32_t expected[8] = {0x0000, 0x1111, 0xFFFF, 0x2222, 0x3333, 0x4444, 0x8000, 0x8000};
    for (int axis = 0; axis < 8; ++axis) EXPECT_EQ(AxisValue(&state, padSlot, axis), expected[axis]) << axis;
    // An axis past 7 and a slot outside 0-3 read as 0 rather than touching memory outside the
    // arrays.
    EXPECT_EQ(AxisValue(&state, padSlot, 8), 0u);
    EXPECT_EQ(AxisValue(&state, -1, 0), 0u);
    EXPECT_EQ(AxisValue(&state, 4, 0), 0u);
    // The stick has no lRz and no lRy.
    EXPECT_EQ(state.joysticks[stickSlot].state.lRz, 0);
}

// The device saw the button go down and up again between two polls: the poll still sees it
// pressed, once.
TEST_F(Joysticks, AButtonTappedBetweenTwoPollsIsSeenOnce) {
    // The first poll takes in the released state, so the press found later must come from the tap.
    Rest();
    PollInput(&state);
    SDL_JoystickSetVirtualButton(pad, 5, 1);
    // SDL applies a virtual button at an update. Without this one the release below would
    // overwrite the press, and there would be no tap to see.
    SDL_JoystickUpdate();  // the device's own reading, as the window system's pump would do it
    SDL_JoystickSetVirtualButton(pad, 5, 0);
    SDL_JoystickUpdate();
    PollInput(&state);
    EXPECT_EQ(state.joysticks[padSlot].state.buttons[5], 0x80);
    EXPECT_EQ(state.joysticks[padSlot].state.buttons[4], 0x00);
    EXPECT_EQ(state.joysticks[stickSlot].state.buttons[5], 0x00) << "only the joystick that had it";
    // SDL counts buttons from 0 and the codes count from 1, so button 5 has the code 6 << 4, or
    // 0x60.
    EXPECT_TRUE(IsControlActive(&state, static_cast<uint32_t>(padSlot + 1) << 8 | 6 << 4));
    PollInput(&state);
    EXPECT_EQ(state.joysticks[padSlot].state.buttons[5], 0x00);
}

TEST_F(Joysticks, HatAsTwoAxes) {
    struct Case {
        uint8_t hat;
        uint32_t pov, horizontal, vertical;
    };
    // The hat angle is in hundredths of a degree, clockwise from up. As axes, left and up read 0
    // while right and down read 0xF000, not 0xFFFF; that still lies beyond the 0xC000 limit for a
    // pressed direction. Right-up, at 4500, therefore gives 0xF000 and 0.
    const Case cases[] = {
        {SDL_HAT_CENTERED, 0xFFFFFFFF, 0x8000, 0x8000},
        {SDL_HAT_UP, 0, 0x8000, 0},
        {SDL_HAT_RIGHTUP, 4500, 0xF000, 0},
        {SDL_HAT_RIGHT, 9000, 0xF000, 0x8000},
        {SDL_HAT_RIGHTDOWN, 13500, 0xF000, 0xF000},
        {SDL_HAT_DOWN, 18000, 0x8000, 0xF000},
        {SDL_HAT_LEFTDOWN, 22500, 0, 0xF000},
        {SDL_HAT_LEFT, 27000, 0, 0x8000},
        {SDL_HAT_LEFTUP, 31500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pov);
        SDL_JoystickSetVirtualHat(pad, 0, c.hat);
        PollInput(&state);
        EXPECT_EQ(state.joysticks[padSlot].state.pov[0], c.pov);
        EXPECT_EQ(AxisValue(&state, padSlot, 6), c.horizontal);
        EXPECT_EQ(AxisValue(&state, padSlot, 7), c.vertical);
    }
}

TEST_F(Joysticks, PovBoundaries) {
    struct Case {
        uint32_t pov, horizontal, vertical;
    };
    // Each direction covers 12000 units with both ends included: right is 3000-15000, down
    // 12000-24000, left 21000-33000, and up runs from 30000 through 0 to 6000. Where two overlap,
    // as at 3000-6000, both axes are pushed. An angle of 36000 counts as centred. Only the low 16
    // bits matter: 0x0001FFFF is centred and 0xABCD0000 | 4500 is right-up.
    const Case cases[] = {
        {2999, 0x8000, 0},
        {3000, 0xF000, 0},
        {6000, 0xF000, 0},
        {6001, 0xF000, 0x8000},
        {11999, 0xF000, 0x8000},
        {12000, 0xF000, 0xF000},
        {15000, 0xF000, 0xF000},
        {15001, 0x8000, 0xF000},
        {20999, 0x8000, 0xF000},
        {21000, 0, 0xF000},
        {24000, 0, 0xF000},
        {24001, 0, 0x8000},
        {29999, 0, 0x8000},
        {30000, 0, 0},
        {33000, 0, 0},
        {33001, 0x8000, 0},
        {35999, 0x8000, 0},
        {36000, 0x8000, 0x8000},
        {0x0001FFFF, 0x8000, 0x8000},
        {0xABCD0000 | 4500, 0xF000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pov);
        // Written straight into the state because an SDL hat has just eight directions and cannot
        // produce these angles. There is no PollInput here, as it would replace the value with the
        // real hat's.
        state.joysticks[padSlot].state.pov[0] = c.pov;
        EXPECT_EQ(AxisValue(&state, padSlot, 6), c.horizontal);
        EXPECT_EQ(AxisValue(&state, padSlot, 7), c.vertical);
    }
}

TEST_F(Joysticks, ButtonAndDirectionCodes) {
    struct Case {
        const char* what;
        // Counted from 0 as SDL does, so 14 stands for the button with code 0xF0. That is the last
        // number that fits: 16 << 4 would run into the joystick number.
        int button;      // -1: none
        int sdlAxis;     // -1: none
        uint32_t value;  // for the axis
        uint8_t hat;
        std::vector<uint32_t> active;
        std::vector<uint32_t> inactive;
    };
    // A direction is pressed strictly below 0x4000 or strictly above 0xC000, so the two limits
    // themselves press nothing. SDL axis 5 at 0 is axis 2 pushed low, 2 * 2 = 0x04. Hat right-up
    // is axis 6 high (0x0D) together with axis 7 low (0x0E).
    const Case cases[] = {
        {"button 1", 0, -1, 0, SDL_HAT_CENTERED, {0x10}, {0x20, 0x00, 0x01}},
        {"button 15", 14, -1, 0, SDL_HAT_CENTERED, {0xF0}, {0x10}},
        {"X left", -1, 0, 0x3FFF, SDL_HAT_CENTERED, {0x00}, {0x01, 0x02, 0x03}},
        {"X just not left", -1, 0, 0x4000, SDL_HAT_CENTERED, {}, {0x00, 0x01}},
        {"X right", -1, 0, 0xC001, SDL_HAT_CENTERED, {0x01}, {0x00}},
        {"X just not right", -1, 0, 0xC000, SDL_HAT_CENTERED, {}, {0x00, 0x01}},
        {"Y down", -1, 1, 0xFFFF, SDL_HAT_CENTERED, {0x03}, {0x02}},
        {"lRz is axis 2", -1, 5, 0x0000, SDL_HAT_CENTERED, {0x04}, {0x06}},
        {"hat up-right", -1, -1, 0, SDL_HAT_RIGHTUP, {0x0D, 0x0E}, {0x0C, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        if (c.button >= 0) SDL_JoystickSetVirtualButton(pad, c.button, 1);
        if (c.sdlAxis >= 0) SetAxis(pad, c.sdlAxis, c.value);
        SDL_JoystickSetVirtualHat(pad, 0, c.hat);
        PollInput(&state);
        for (uint32_t low : c.active) EXPECT_TRUE(IsControlActive(&state, Pad(low))) << std::hex << low;
        for (uint32_t low : c.inactive) EXPECT_FALSE(IsControlActive(&state, Pad(low))) << std::hex << low;
    }
    // A slot without a device is never pressed, whatever its zero state says.
    EXPECT_EQ(state.joystickCount, std::max(padSlot, stickSlot) + 1);
    // With four joysticks connected there is no empty slot left to test.
    if (state.joystickCount < 4) {
        // The number of the first empty slot, counted from 1. Its zero-filled state would read as
        // X fully left (0x00) and as the hat pointing up (0x0E), so the two codes below are the
        // ones that would wrongly appear pressed if the device were not checked.
        uint32_t empty = static_cast<uint32_t>(state.joystickCount + 1) << 8;
        EXPECT_FALSE(IsControlActive(&state, empty | 0x00));
        EXPECT_FALSE(IsControlActive(&state, empty | 0x0E));
    }
}

TEST_F(Joysticks, Names) {
    // The name is worked out from the code alone, with no joystick needed. An odd axis number
    // gives Up or Down, and each later pair of axes adds a number: 0x30F is joystick 3, axis 7
    // high, in the fourth pair, hence "Down 4".
    EXPECT_EQ(ControlName(0x102), "Joy 1 Up");
    EXPECT_EQ(ControlName(0x120), "Joy 1 Button 2");
    EXPECT_EQ(ControlName(0x30F), "Joy 3 Down 4");
    EXPECT_EQ(ControlName(0x2F0), "Joy 2 Button 15");
    EXPECT_EQ(ControlName(DIK_LCONTROL), "Left Ctrl");
    EXPECT_EQ(ControlName(0x9D), "Right Ctrl");
    EXPECT_EQ(ControlName(DIK_ADD), "Num +");
    EXPECT_EQ(ControlName(DIK_F10), "F10");
    EXPECT_EQ(ControlName(DIK_ESCAPE), "Esc");
    // Code 0, which a cancelled capture also returns, and a code without a key both give an empty
    // string.
    EXPECT_EQ(ControlName(0), "");
    EXPECT_EQ(ControlName(0x54), "");

    // Listed by axis number, so Z Rotation comes before Z Axis. Null marks an axis the stick
    // lacks.
    const char* padAxes[6] = {"X Axis", "Y Axis", "Z Rotation", "Z Axis", "X Rotation", "Y Rotation"};
    const char* stickAxes[6] = {"X Axis", "Y Axis", nullptr, "Z Axis", "X Rotation", nullptr};
    for (int axis = 0; axis < 6; ++axis) {
        EXPECT_STREQ(AxisName(&state, padSlot, axis), padAxes[axis]) << axis;
        EXPECT_STREQ(AxisName(&state, stickSlot, axis), stickAxes[axis]) << axis;
    }
    // The hat's axes 6 and 7 have values but no names, so valid numbers for AxisName end at 5.
    EXPECT_EQ(AxisName(&state, padSlot, 6), nullptr);
    EXPECT_EQ(AxisName(&state, -1, 0), nullptr);
    EXPECT_EQ(AxisName(&state, 4, 0), nullptr);
    EXPECT_STREQ(JoystickProductName(&state, padSlot), "Velkor Test Pad");
    EXPECT_STREQ(JoystickProductName(&state, stickSlot), "Velkor Test Stick");
}

TEST_F(Joysticks, CaptureOfPresetControls) {
    struct Case {
        const char* what;
        uint8_t key;
        int button;
        int sdlAxis;
        uint32_t value;
        uint32_t expected;  // low bits, or a keyboard code when key is set
    };
    // The controls are already pressed when the capture starts. The axis values stop short of
    // 0x0000 and 0xFFFF, since an axis found at either end is taken to be resting there and is
    // ignored. SDL axis 4 is axis 5, so pushing it low gives 0x0A.
    const Case cases[] = {
        {"first button", 0, 0, -1, 0, 0x10},
        {"X pushed left", 0, -1, 0, 0x0AB0, 0x00},
        {"X pushed right", 0, -1, 0, 0xF500, 0x01},
        {"lRy up", 0, -1, 4, 0x0100, 0x0A},
        {"key before joystick", DIK_A, 0, -1, 0, DIK_A},
        {"Escape cancels", DIK_ESCAPE, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        // Keys stay held until released, and a key wins over the joystick, so one left over from
        // the previous case would hide the control under test.
        keyboard.ReleaseAll();
        if (c.key) keyboard.Set(c.key, true);
        if (c.button >= 0) SDL_JoystickSetVirtualButton(pad, c.button, 1);
        if (c.sdlAxis >= 0) SetAxis(pad, c.sdlAxis, c.value);
        uint32_t code = Capture();
        EXPECT_EQ(code, c.key ? c.expected : Pad(c.expected));
    }
}

TEST_F(Joysticks, CaptureScanOrder) {
    // Several things pressed at once: keys in ascending code order first, then the slots in
    // order, within a slot the buttons before the axes, and the axes in number order.
    struct Case {
        const char* what;
        std::vector<uint8_t> keys;
        std::vector<int> padButtons;
        int sdlAxis;
        uint32_t value;
        uint32_t expected;  // a keyboard code, or the pad's low bits when keys is empty
    };
    // The buttons are given as {5, 2} to show that their order here does not matter: SDL button 2
    // is the third, so the code is 0x30.
    const Case cases[] = {
        {"lowest key code", {DIK_Z, DIK_A, DIK_SPACE}, {}, -1, 0, DIK_A},
        {"Escape below every other key", {DIK_A, DIK_ESCAPE}, {}, -1, 0, 0},
        {"key before button", {DIK_Z}, {0}, -1, 0, DIK_Z},
        {"lowest button", {}, {5, 2}, 0, 0x0100, 0x30},
        {"button before axis", {}, {1}, 0, 0x0100, 0x20},
        {"lRz (axis 2) before lZ (axis 3)", {}, {}, 5, 0x0100, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        // This alone would be captured as 0x07, axis 3 high. Getting any other code shows that the
        // expected control was looked at earlier.
        SetAxis(pad, 2, 0xF100);  // lZ pushed high too
        keyboard.ReleaseAll();
        for (uint8_t key : c.keys) keyboard.Set(key, true);
        for (int button : c.padButtons) SDL_JoystickSetVirtualButton(pad, button, 1);
        if (c.sdlAxis >= 0) SetAxis(pad, c.sdlAxis, c.value);
        EXPECT_EQ(Capture(), c.keys.empty() ? Pad(c.expected) : c.expected);
    }

    // The hat, centred when the capture starts and pushed meanwhile: axis 6 before axis 7.
    EnsureQApplication();
    // A diagonal pushes both hat axes at once and is reported by its horizontal part: right-up
    // gives 0x0D rather than 0x0E, and left-down gives 0x0C rather than 0x0F.
    const struct {
        uint8_t hat;
        uint32_t expected;
    } hats[] = {{SDL_HAT_UP, 0x0E}, {SDL_HAT_LEFT, 0x0C}, {SDL_HAT_RIGHTUP, 0x0D}, {SDL_HAT_LEFTDOWN, 0x0C}};
    for (const auto& c : hats) {
        SCOPED_TRACE(static_cast<int>(c.hat));
        Rest();
        keyboard.ReleaseAll();
        // Runs 30 ms later, from within Capture's event processing. The value is copied into the
        // lambda, so it does not depend on the loop variable.
        QTimer::singleShot(30, [this, hat = c.hat] { SDL_JoystickSetVirtualHat(pad, 0, hat); });
        EXPECT_EQ(Capture(), Pad(c.expected));
    }

    // Both joysticks pressed: the lower slot wins.
    Rest();
    keyboard.ReleaseAll();
    SDL_JoystickSetVirtualButton(pad, 3, 1);
    SDL_JoystickSetVirtualButton(stick, 1, 1);
    // SDL button 3 on the pad is code 0x40 and button 1 on the stick is 0x20. Which joystick has
    // the lower slot depends on the order SDL lists them in, so the expected code is chosen at run
    // time.
    const uint32_t padCode = Pad(0x40), stickCode = static_cast<uint32_t>(stickSlot + 1) << 8 | 0x20;
    EXPECT_EQ(Capture(), padSlot < stickSlot ? padCode : stickCode);
    // Rest does not reset the stick, so its button is released by hand.
    SDL_JoystickSetVirtualButton(stick, 1, 0);
}

TEST_F(Joysticks, CaptureIgnoresAnAxisRestingAtAnEnd) {
    Rest();
    SetAxis(pad, 0, 0x0000);  // X rests fully left: never usable
    SetAxis(pad, 1, 0xF000);  // Y pushed down
    // X comes before Y in axis order, so receiving Y's code proves that X was passed over.
    EXPECT_EQ(Capture(), Pad(0x03));
    Rest();
    SetAxis(pad, 1, 0xFFFF);  // Y rests fully down: the capture goes on to the next press
    EnsureQApplication();
    // Y is still at its end when this button goes down. Had the capture accepted Y it would have
    // returned 0x03 at once, without waiting for the press.
    QTimer::singleShot(30, [this] { SDL_JoystickSetVirtualButton(pad, 1, 1); });
    EXPECT_EQ(Capture(), Pad(0x20));
}

// Counts the events that actually reach a widget, which tells a key the capture kept for itself
// from one it let through.
class KeyCounter : public QWidget {
public:
    int keys = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

TEST_F(Joysticks, CaptureSeesKeysThatArriveWhileItWaits) {
    EnsureQApplication();
    KeyCounter widget;
    Rest();
    // The key arrives as a window event after the capture began; the widget must not see it.
    QTimer::singleShot(30, [&widget] {
        // The event is created with new because postEvent takes ownership and deletes it after
        // delivery.
        QCoreApplication::postEvent(
            &widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 97 + 8, 0, 0));
    });
    // Native code 105 is scan code 97, the right Ctrl. Going by Qt::Key_Control alone would have
    // given the left one, 0x1D.
    EXPECT_EQ(Capture(), 0x9Du) << "right Ctrl by its scan code";
    EXPECT_EQ(widget.keys, 0);
    // Outside a capture the widget gets its keys again.
    QCoreApplication::postEvent(&widget,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0));
    QCoreApplication::processEvents();
    // Exactly one also shows that the captured Ctrl press was not merely held back and delivered
    // later.
    EXPECT_EQ(widget.keys, 1);
}

TEST_F(Joysticks, CaptureGivesUpWhenTheProgramQuits) {
    EnsureQApplication();
    Rest();
    QTimer::singleShot(30, [this] { quitRequested = true; });
    EXPECT_EQ(Capture(), 0u);
    // Both endings return 0, so the result alone cannot tell them apart. The guard would have left
    // Escape held.
    EXPECT_EQ(keyboard.held[DIK_ESCAPE], 0) << "ended by the quit, not by the guard's Escape";
}

TEST_F(Joysticks, AnalogPorts) {
    // Entry 0 becomes the analog port 3 on the pad's X axis (SDL axis 0), or lRz (SDL 5).
    table.entries[0].flags = PORT_ANALOG;
    // With the entry marked as analog, its result goes to `analog[3]` and the bits of `ports[3]`
    // stay as they are.
    table.entries[0].port = 3;
    struct Case {
        uint32_t min, max;
        bool invert;
        uint32_t axis;
        uint32_t value;
        uint16_t expected;
    };
    // Each limit is the high byte of an axis value, so 0x20-0xE0 spans 0x2000-0xE000, stretched to
    // 0-0xFFFF and clamped outside. 0x5000 is a quarter of the way and gives 0x4000. Inverting
    // subtracts from 0xFFFF, so 0x8000 becomes 0x7FFF. Equal limits leave nothing to stretch: a
    // value up to 0x8000 gives 0 and one above it gives 0xFFFF.
    const Case cases[] = {
        {0x20, 0xE0, false, 0, 0x2000, 0x0000}, {0x20, 0xE0, false, 0, 0xE000, 0xFFFF},
        {0x20, 0xE0, false, 0, 0x8000, 0x8000}, {0x20, 0xE0, true, 0, 0x2000, 0xFFFF},
        {0x20, 0xE0, true, 0, 0xE000, 0x0000},  {0x20, 0xE0, true, 0, 0x8000, 0x7FFF},
        {0x20, 0xE0, false, 0, 0x1FFF, 0x0000}, {0x20, 0xE0, false, 0, 0xE001, 0xFFFF},
        {0x20, 0xE0, false, 0, 0x5000, 0x4000}, {0x20, 0xE0, false, 0, 0xDFFF, 0xFFFE},
        {0x80, 0x80, false, 0, 0x8000, 0x0000}, {0x80, 0x80, false, 0, 0x7FFF, 0x0000},
        {0x80, 0x80, false, 0, 0x8001, 0xFFFF}, {0x80, 0x80, true, 0, 0x8000, 0xFFFF},
        {0x00, 0xFF, false, 2, 0xFF00, 0xFFFF}, {0x00, 0xFF, false, 2, 0x7F80, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.min << " " << c.max << " " << c.invert << " " << c.value);
        Rest();
        SetAxis(pad, c.axis == 2 ? 5 : 0, c.value);
        // The maximum is in bits 24-31, the minimum in 16-23, the invert flag is 0x1000, and the
        // joystick number and axis sit below. 0x20-0xE0 inverted on slot 0, axis 0 gives
        // 0xE0201100.
        table.entries[0].code = static_cast<int32_t>(c.max << 24 | c.min << 16 | (c.invert ? 0x1000u : 0u) |
                                                     static_cast<uint32_t>(padSlot + 1) << 8 | c.axis);
        // UpdatePorts works from the polled state, so the poll has to come first.
        PollInput(&state);
        UpdatePorts(state);
        EXPECT_EQ(state.analog[3], c.expected);
        EXPECT_EQ(state.ports[3], 0xFF) << "an analog entry drives no bits";
    }
    // A joystick number without a device reads axis value 0 like every absent axis: the
    // bottom of the range (inverted when asked); an empty slot's hat reads centred horizontally
    // and up vertically, from its zero-filled state.
    const struct {
        // 0x7F001700 is the range 0x00-0x7F, inverted, on joystick 7. In 0x7F201700 the value 0
        // lies below the minimum 0x20 and is clamped before it is inverted. Joystick number 0
        // means slot -1, for which even the hat axis 6 reads 0.
        uint32_t code;
        uint16_t expected;
    } absent[] = {
        {0x7F000700, 0x0000}, {0x7F001700, 0xFFFF}, {0x7F201700, 0xFFFF},
        {0x7F000000, 0x0000}, {0xFF000006, 0x0000},
    };
    for (const auto& c : absent) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        // A value that no case expects, so a port that was never written cannot pass.
        state.analog[3] = 0x1234;
        table.entries[0].code = static_cast<int32_t>(c.code);
        PollInput(&state);
        UpdatePorts(state);
        EXPECT_EQ(state.analog[3], c.expected);
    }
    if (state.joystickCount < 4) {
        const uint32_t empty = static_cast<uint32_t>(state.joystickCount + 1) << 8;
        // The centred 0x8000 in the range 0-0xFF00 is slightly past half and gives 0x8080. The
        // vertical hat axis reads 0 for up, which becomes 0xFFFF when inverted.
        const struct {
            uint32_t code;
            uint16_t expected;
        } hat[] = {{0xFF000006 | empty, 0x8080}, {0xFF001007 | empty, 0xFFFF}, {0xFF000001 | empty, 0}};
        for (const auto& c : hat) {
            SCOPED_TRACE(testing::Message() << std::hex << c.code);
            table.entries[0].code = static_cast<int32_t>(c.code);
            PollInput(&state);
            UpdatePorts(state);
            EXPECT_EQ(state.analog[3], c.expected);
        }
    }
}

}  // namespace

namespace {

// Pads differ by name and product number. Attaching with the same pair again stands for the same
// pad being plugged back in.
int AttachPad(const char* name, Uint16 product) {
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.vendor_id = 0x1234;
    desc.product_id = product;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The device index of the virtual joystick named so, -1 when there is none.
int IndexOf(const char* name) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        // SDL may return null for the name, and building a std::string from null is undefined.
        const char* n = SDL_JoystickNameForIndex(index);
        if (n && std::string(n) == name) return index;
    }
    return -1;
}

// Returns the slot from 0, or -1 when no open joystick has that name. It looks at all four slots
// because a removed pad leaves a null device between used ones.
int SlotOf(const InputState& state, const char* name) {
    for (int slot = 0; slot < 4; ++slot) {
        auto* joystick = static_cast<SDL_Joystick*>(state.joysticks[slot].device);
        if (joystick && std::string(SDL_JoystickName(joystick)) == name) return slot;
    }
    return -1;
}

TEST(JoystickHotPlug, PadsComeAndGoWhileRunningAndAPadComingBackTakesItsOwnSlot) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    InputPortTable table = BoardControls();
    InputState state;
    state.portTable = &table;
    auto joysticks = std::make_unique<JoystickSubsystem>(state);
    // Joysticks already present when the subsystem was built are not announced; Update reports
    // changes made since.
    EXPECT_TRUE(joysticks->Update().empty());

    ASSERT_GE(AttachPad("Velkor Hot Pad", 1), 0) << SDL_GetError();
    // Update is what opens the new pad and gives it a slot. The messages number the slots from 1.
    std::vector<std::string> lines = joysticks->Update();
    const int slot = SlotOf(state, "Velkor Hot Pad");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"Joystick " + std::to_string(slot + 1) +
                                              " connected: Velkor Hot Pad"});
    EXPECT_GE(state.joystickCount, slot + 1);
    // Borrowed from the subsystem, since this test opens no handle of its own. It must not be used
    // after the Update that drops the pad.
    auto* pad = static_cast<SDL_Joystick*>(state.joysticks[slot].device);
    const uint32_t button1 = static_cast<uint32_t>(slot + 1) << 8 | 0x10;
    SDL_JoystickSetVirtualButton(pad, 0, 1);
    PollJoysticks(&state);
    EXPECT_TRUE(IsControlActive(&state, button1));

    // Pulled out with its button held: dropped, and the button reads as released.
    ASSERT_EQ(SDL_JoystickDetachVirtual(IndexOf("Velkor Hot Pad")), 0);
    // Detaching alone does not change the slot. This Update notices the loss, clears the device
    // and reports it, and the next one has nothing more to say.
    lines = joysticks->Update();
    EXPECT_EQ(lines, std::vector<std::string>{"Joystick " + std::to_string(slot + 1) +
                                              " disconnected: Velkor Hot Pad"});
    EXPECT_EQ(state.joysticks[slot].device, nullptr);
    PollJoysticks(&state);
    EXPECT_FALSE(IsControlActive(&state, button1));
    EXPECT_TRUE(joysticks->Update().empty());

    // Another pad takes a slot never used; the first, plugged back, its own.
    ASSERT_GE(AttachPad("Velkor Other Pad", 2), 0);
    // The first pad's slot is free at this point, yet the newcomer must not get it: the slot stays
    // reserved for the pad that had it.
    joysticks->Update();
    const int other = SlotOf(state, "Velkor Other Pad");
    EXPECT_GE(other, 0);
    EXPECT_NE(other, slot);
    ASSERT_GE(AttachPad("Velkor Hot Pad", 1), 0);
    lines = joysticks->Update();
    EXPECT_EQ(SlotOf(state, "Velkor Hot Pad"), slot);
    EXPECT_EQ(lines, std::vector<std::string>{"Joystick " + std::to_string(slot + 1) +
                                              " connected: Velkor Hot Pad"});

    // The subsystem lets go of the pads before they are detached. Each index is then looked up
    // just before its use, because the first detach can shift the second pad's index.
    joysticks.reset();
    for (const char* name : {"Velkor Hot Pad", "Velkor Other Pad"}) SDL_JoystickDetachVirtual(IndexOf(name));
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
