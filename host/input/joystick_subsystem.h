#pragma once
#include <cstdint>

struct InputState;

// The SDL joystick subsystem for one input state: up to four attached joysticks opened into
// its joystick records, in SDL's order, for as long as this object lives. Without the
// subsystem the records stay empty and the keyboard still plays.
class JoystickSubsystem {
public:
    explicit JoystickSubsystem(InputState& state);
    ~JoystickSubsystem();
    JoystickSubsystem(const JoystickSubsystem&) = delete;
    JoystickSubsystem& operator=(const JoystickSubsystem&) = delete;

private:
    InputState& state;
    bool subsystem = false;
};

// Every opened joystick of the state as it is now. SDL axes 0-5 fill lX, lY, lZ, lRx, lRy,
// lRz (0-65535), hat 0 the first POV (hundredths of a degree, centred 0xFFFFFFFF), buttons
// their bytes with bit 7 set when pressed.
void PollJoysticks(InputState* state);
// Name of axis 0-5 of a joystick slot, or null when the device has no such axis.
const char* AxisName(const InputState* state, int slot, int axis);
// The joystick's product name, or null for an empty slot.
const char* JoystickProductName(const InputState* state, int slot);
