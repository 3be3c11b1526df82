#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InputState;

// The SDL joystick subsystem for one input state: up to four joysticks opened into its
// joystick records for as long as this object lives, those attached at the start in SDL's
// order. Without the subsystem the records stay empty and the keyboard still plays.
class JoystickSubsystem {
public:
    explicit JoystickSubsystem(InputState& state);
    ~JoystickSubsystem();
    JoystickSubsystem(const JoystickSubsystem&) = delete;
    JoystickSubsystem& operator=(const JoystickSubsystem&) = delete;

    // Takes up the joysticks plugged in since the last call and drops those pulled out, one
    // line for each ("Joystick 2 connected: <name>", "Joystick 2 disconnected: <name>"). A
    // joystick dropped leaves its slot empty, so its controls read as released; one plugged
    // in takes the slot a joystick of its identifier last had, else the first never used,
    // else the first free one. The records' instance identifiers remember who had a slot.
    std::vector<std::string> Update();

private:
    InputState& state;
    bool subsystem = false;
    int32_t openedIds[4] = {-1, -1, -1, -1};  // SDL's instance id in each slot, -1 for none
    std::string names[4];

    void TakeUp(std::vector<std::string>* lines);
    void Drop(std::vector<std::string>& lines);
    int FreeSlotFor(const uint8_t (&identifier)[16]) const;
    void CountSlots();
};

// Every opened joystick of the state as it is now. SDL axes 0-5 fill lX, lY, lZ, lRx, lRy,
// lRz (0-65535), hat 0 the first POV (hundredths of a degree, centred 0xFFFFFFFF), buttons
// their bytes with bit 7 set when pressed.
void PollJoysticks(InputState* state);
// Name of axis 0-5 of a joystick slot, or null when the device has no such axis.
const char* AxisName(const InputState* state, int slot, int axis);
// The joystick's product name, or null for an empty slot.
const char* JoystickProductName(const InputState* state, int slot);
