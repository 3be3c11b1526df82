#pragma once
#include <cstdint>

struct InputState;

// The window's keyboard state and every joystick of the state as they are now.
void PollInput(InputState* state);
// Waits until a key, button or joystick direction is pressed and returns its control code;
// Escape returns 0 (cancel), and so does a quit requested meanwhile (`quitRequested`, when
// given, set). Window events are processed meanwhile, but key and mouse input only reaches
// the state's keyboard, never a widget; every key of it is released afterwards. With
// `passModifiers` Left Ctrl and Left Alt end no capture: they may be held with the control
// (the caller reads them in the state's keys, as the last poll left them).
uint32_t CaptureControl(InputState* state, const bool* quitRequested, bool passModifiers = false);
