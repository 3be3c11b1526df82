/*
 * Answers questions about the last polled input: whether a control is pressed, what an axis reads,
 * what a control is called. IsControlActive looks keys up directly and judges joystick directions
 * through AxisValue, which puts sticks and hat on one scale. Nothing here changes the state.
 */
#include "session/input_state.h"

#include <algorithm>

#include "platform/key_codes.h"

namespace {

// By axis, low end first.
const char* const kDirectionNames[16] = {
    "Left",   "Right",   "Up",   "Down",   "Left 2", "Right 2", "Up 2", "Down 2",
    "Left 3", "Right 3", "Up 3", "Down 3", "Left 4", "Right 4", "Up 4", "Down 4",
};

}  // namespace

uint32_t AxisValue(const InputState* state, int slot, int axis) {
    if (!state || slot < 0 || slot >= 4) return 0;
    const JoystickRecord::State& s = state->joysticks[slot].state;
    auto polled = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 0xFFFF)); };
    // The hat gives hundredths of a degree clockwise from up, 0xFFFF when centred. The sectors of
    // axes 6 and 7 overlap at the diagonals: 4500 reads 0xF000 on axis 6 and 0 on axis 7, so right
    // and up are both pressed.
    const uint32_t p = s.pov[0] & 0xFFFF;
    switch (axis) {
    case 0:
        return polled(s.lX);
    case 1:
        return polled(s.lY);
    case 2:
        return polled(s.lRz);
    case 3:
        return polled(s.lZ);
    case 4:
        return polled(s.lRx);
    case 5:
        return polled(s.lRy);
    case 6:
        if (p == 0xFFFF) return 0x8000;
        if (p >= 21000 && p <= 33000) return 0;
        if (p >= 3000 && p <= 15000) return 0xF000;
        return 0x8000;
    case 7:
        if (p == 0xFFFF) return 0x8000;
        if ((p > 29999 && p < 36000) || p < 6001) return 0;
        if (p > 11999 && p <= 24000) return 0xF000;
        return 0x8000;
    default:
        return 0;
    }
}

bool IsControlActive(const InputState* state, uint32_t value) {
    const ControlCode code{value};
    if (code.IsKey()) return state->keys[code.KeyCode()] & 0x80;
    const int slot = code.Joystick() - 1;
    // A record starts out all zeros, and without the device check an axis at 0 would count as its
    // low direction held.
    if (slot < 0 || slot >= 4 || !state->joysticks[slot].device) return false;
    if (code.ButtonNumber()) return state->joysticks[slot].state.buttons[code.ButtonNumber() - 1] & 0x80;
    const uint32_t v = AxisValue(state, slot, code.Axis());
    // A centred axis, 0x8000, lies between the thresholds and presses neither direction.
    return code.High() ? v > 0xC000 : v < 0x4000;
}

std::string ControlName(uint32_t value) {
    const ControlCode code{value};
    if (code.IsKey()) return DikKeyName(code.KeyCode());
    const std::string joystick = "Joy " + std::to_string(code.Joystick()) + " ";
    if (code.ButtonNumber()) return joystick + "Button " + std::to_string(code.ButtonNumber());
    // Axis 2 at its high end gives index 5, "Right 2".
    return joystick + kDirectionNames[code.Axis() * 2 + (code.High() ? 1 : 0)];
}

bool KeyEdge(const InputState& state, uint8_t key) {
    return (state.keys[key] & 0x80) && !(state.keysPrevious[key] & 0x80);
}

bool KeyHeld(const InputState& state, uint8_t key) { return state.keys[key] & 0x80; }
