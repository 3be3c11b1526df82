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
// romset.
struct InputState {
    void* directInput = nullptr;
    void* keyboard = nullptr;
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

bool OpenInput(InputPortTable* portTable, Machine* machine, App* app, InputState* state);
void CloseInput(InputState* state);
void PollInput(InputState* state);
void UpdateInput(InputState* state);
