#include "host/input/input_devices.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "host/input/capture_filter.h"
#include "host/input/joystick_subsystem.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/keyboard_state.h"

void PollInput(InputState* state) {
    if (state->keyboard) state->keyboard->Poll(state->keys);
    PollJoysticks(state);
}

uint32_t CaptureControl(InputState* state, const bool* quitRequested, bool passModifiers) {
    PollInput(state);
    // An axis resting at an end (or absent, reading 0) would end the capture at once.
    bool usable[4][8] = {};
    for (int slot = 0; slot < state->joystickCount && slot < 4; ++slot) {
        for (int axis = 0; axis < 8; ++axis) {
            uint32_t v = AxisValue(state, slot, axis);
            usable[slot][axis] = v != 0 && v != 0xFFFF;
        }
    }

    CaptureFilter filter(state->keyboard);
    QCoreApplication* application = QCoreApplication::instance();
    if (application) application->installEventFilter(&filter);
    uint32_t result = 0;
    for (bool found = false; !found;) {
        if (application) QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The window was closed meanwhile: give up as Escape would.
        if (quitRequested && *quitRequested) break;
        PollInput(state);
        for (int key = 0; key < 256 && !found; ++key) {
            if (!(state->keys[key] & 0x80)) continue;
            if (passModifiers && (key == DIK_LCONTROL || key == DIK_LMENU)) continue;
            result = key == DIK_ESCAPE ? 0 : static_cast<uint32_t>(key);
            found = true;
        }
        for (int slot = 0; slot < state->joystickCount && slot < 4 && !found; ++slot) {
            if (!state->joysticks[slot].device) continue;
            const int joystick = slot + 1;
            // A control code holds button numbers 1-15 only; higher buttons are not captured.
            for (int button = 0; button < 15 && !found; ++button) {
                if (!(state->joysticks[slot].state.buttons[button] & 0x80)) continue;
                result = ControlCode::Button(joystick, button + 1).value;
                found = true;
            }
            for (int axis = 0; axis < 8 && !found; ++axis) {
                if (!usable[slot][axis]) continue;
                uint32_t v = AxisValue(state, slot, axis);
                if (v < 0x4000 || v > 0xC000) {
                    result = ControlCode::Direction(joystick, axis, v > 0xC000).value;
                    found = true;
                }
            }
        }
        // The user takes a while to choose; a millisecond between polls spares a core.
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (application) application->removeEventFilter(&filter);
    // The captured key's release reaches the window, not the keyboard state: without this it
    // would stay pressed and end the next capture at once.
    if (state->keyboard) state->keyboard->ReleaseAll();
    return result;
}
