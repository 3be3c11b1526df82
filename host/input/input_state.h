#pragma once
#include <cstdint>

class App;
class Machine;
class InputPortTable;

struct JoystickRecord {
    void* device = nullptr;  // the host joystick, or null for an empty slot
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

// The input devices, keyboard state, emulated port bytes and analog values of one loaded
// romset. Mice are not read by anything, so none are opened.
struct InputState {
    void* directInput = nullptr;  // non-null while the joystick subsystem is up
    void* keyboard = nullptr;     // the window's keyboard state
    uint8_t keys[256] = {};
    uint8_t keysPrevious[256] = {};
    JoystickRecord joysticks[4];
    uint8_t joystickCount = 0;
    uint8_t mouseCount = 0;
    App* app = nullptr;
    Machine* machine = nullptr;
    uint8_t ports[8] = {};
    uint16_t analog[8] = {};
    InputPortTable* portTable = nullptr;
    uint8_t analogSelected[8] = {};
};

// Control codes: 0x000-0x0FF a DirectInput key; joystick j (1-4) in bits 8-10 with a
// button number 1-15 in bits 4-7, or with bits 4-7 zero a direction: axis in bits 1-3 and
// bit 0 set for the high end (right, down).
// Analog codes: axis in bits 0-2, joystick in bits 8-10, bit 12 invert, calibration minimum
// and maximum (high bytes of 16-bit axis values) in bits 16-23 and 24-31.

// Opens the keyboard and up to four joysticks, then reads the romset's mapping file.
bool OpenInput(InputPortTable* portTable, Machine* machine, App* app, InputState* state);
void CloseInput(InputState* state);
// The keyboard state and every joystick as they are now.
void PollInput(InputState* state);
// Axis 0-5 (lX, lY, lRz, lZ, lRx, lRy), 6 and 7 the first hat as horizontal and vertical
// axes; 0-65535 from the last poll, 0 for other axes and slots.
uint32_t AxisValue(InputState* state, int slot, int axis);
bool IsControlActive(InputState* state, uint32_t code);
// Display name of a digital code, in one buffer shared by all callers (valid until the
// next call).
const char* ControlName(InputState* state, uint32_t code);
// Name of axis 0-5 of a joystick slot, or null when the device has no such axis; shared
// buffer as above.
const char* AxisName(InputState* state, int slot, int axis);
// The joystick's product name, or null for an empty slot.
const char* JoystickProductName(InputState* state, int slot);
// Waits until a key, button or joystick direction is pressed and returns its control code;
// Escape returns 0 (cancel). Window events are processed meanwhile, but key and mouse input
// only reaches the keyboard state, never a widget.
uint32_t CaptureControl(InputState* state);
// Rebuilds the port bytes and analog values from the port table and handles the hotkeys;
// once per frame.
void UpdateInput(InputState* state);
