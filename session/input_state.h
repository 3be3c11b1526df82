#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/control_code.h"
#include "session/turbo.h"

class InputPortTable;
class KeyboardState;
struct RomSet;

struct JoystickRecord {
    void* device = nullptr;  // the front end's joystick, or null for an empty slot
    uint8_t instance[16] = {};
    // The joystick state as last polled, in the classic 80-byte layout.
    struct State {
        int32_t lX, lY, lZ, lRx, lRy, lRz;
        int32_t slider[2];
        uint32_t pov[4];
        uint8_t buttons[32];
    } state = {};
};
static_assert(sizeof(JoystickRecord::State) == 80);

// The keyboard and joystick states, emulated port bytes and analog values of one loaded
// romset. The front end fills `keys` and the joystick records when it is polled; everything
// else here is plain data.
struct InputState {
    uint8_t keys[256] = {};  // by DirectInput key code, bit 7 set = pressed
    uint8_t keysPrevious[256] = {};
    JoystickRecord joysticks[4];
    uint8_t joystickCount = 0;
    uint8_t ports[8] = {};
    uint16_t analog[8] = {};
    InputPortTable* portTable = nullptr;
    const RomSet* romSet = nullptr;  // its short name names the mapping file
    uint8_t analogSelected[8] = {};
    // Keys that stay the hotkeys' while held (pressed with a hotkey's modifier): no control
    // mapped to one is pressed.
    bool keysTaken[256] = {};
    // Autofire (session/turbo.h): the turbo controls, and the frames each has been held.
    TurboSettings turbo;
    std::vector<uint32_t> turboFrames;
    // The front end's keyboard, which a poll takes `keys` from (null: none).
    KeyboardState* keyboard = nullptr;
};

// A control code that is a keyboard key (its low byte) rather than a joystick's control.
inline bool IsKeyCode(uint32_t code) { return ControlCode{code}.IsKey(); }

// Axis 0-5 (lX, lY, lRz, lZ, lRx, lRy), 6 and 7 the first hat as horizontal and vertical
// axes; 0-65535 from the last poll, 0 for other axes and slots.
uint32_t AxisValue(const InputState* state, int slot, int axis);
bool IsControlActive(const InputState* state, uint32_t code);
// Display name of a digital code.
std::string ControlName(uint32_t code);
// Key k went down since the last update.
bool KeyEdge(const InputState& state, uint8_t key);
bool KeyHeld(const InputState& state, uint8_t key);
