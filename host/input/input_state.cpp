/*
 * Turns the window's keys and up to four SDL joysticks into the emulated machine's port bytes and
 * analog values, and acts on the hotkeys. OpenInput fills the shared InputState, UpdateInput polls
 * the devices into it and works from that snapshot, and CloseInput lets the joysticks go. Key
 * edges come from comparing keys with keysPrevious, which UpdateInput renews as its last step.
 * Controls travel as packed codes that CaptureControl builds and IsControlActive and ControlName
 * take apart, so those three have to agree on the layout.
 */
#include "host/input/input_state.h"

#include <SDL.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/app.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "host/input/host_keyboard.h"
#include "host/input/input_mapping.h"
#include "host/input/key_codes.h"

namespace {

// Stands for the joystick subsystem in `directInput`: non-null while this state holds a
// reference to it.
char joystickSubsystem;

// Indexed by the low four bits of a joystick code: axis number times two, plus one for the high
// end. The order follows the cases of AxisValue, so the hat, axes 6 and 7, comes last.
const char* const kDirectionNames[16] = {
    "Left",   "Right",   "Up",   "Down",   "Left 2", "Right 2", "Up 2", "Down 2",
    "Left 3", "Right 3", "Up 3", "Down 3", "Left 4", "Right 4", "Up 4", "Down 4",
};

// ControlName returns this buffer, so a name lasts only until the next call.
char controlNameBuffer[256];

// The bounds check lets callers pass a slot straight from a control code, where it can be -1 to 6.
SDL_Joystick* Device(const InputState* state, int slot) {
    if (slot < 0 || slot >= 4) return nullptr;
    return static_cast<SDL_Joystick*>(state->joysticks[slot].device);
}

// Hundredths of a degree clockwise from up; centred as DirectInput reports it.
uint32_t HatToPov(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        // Up is 0, so centred needs a value of its own; AxisValue sees its low half, 0xFFFF.
        return 0xFFFFFFFF;
    }
}

void PollJoystick(JoystickRecord& record) {
    SDL_Joystick* joystick = static_cast<SDL_Joystick*>(record.device);
    // A device that went away keeps its last state.
    if (!joystick || !SDL_JoystickGetAttached(joystick)) return;
    JoystickRecord::State& s = record.state;
    int32_t* axes[6] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz};
    const int axisCount = SDL_JoystickNumAxes(joystick);
    // SDL's -32768 to 32767 becomes 0 to 65535. An axis the device lacks reads 0, which makes
    // CaptureControl ignore it.
    for (int a = 0; a < 6; ++a) *axes[a] = a < axisCount ? SDL_JoystickGetAxis(joystick, a) + 32768 : 0;
    s.slider[0] = s.slider[1] = 0;
    const int hatCount = SDL_JoystickNumHats(joystick);
    for (int h = 0; h < 4; ++h)
        s.pov[h] = h < hatCount ? HatToPov(SDL_JoystickGetHat(joystick, h)) : 0xFFFFFFFF;
    const int buttonCount = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < 32; ++b)
        s.buttons[b] = b < buttonCount && SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;
}

// Axis number (lX, lY, lRz, lZ, lRx, lRy) to SDL's axis index (lX, lY, lZ, lRx, lRy, lRz).
constexpr int kSdlAxisOf[6] = {0, 1, 5, 2, 3, 4};
// In AxisValue's numbering, not SDL's: entry 2 is the Z rotation, SDL axis 5.
const char* const kAxisNames[6] = {"X Axis", "Y Axis", "Z Rotation", "Z Axis", "X Rotation", "Y Rotation"};

// While a capture waits, key events go to the keyboard state instead of the widgets, and
// mouse input goes nowhere: the dialog must not react, yet new presses must be seen.
class CaptureFilter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                HostKeyEvent(key->nativeScanCode(), key->key(), event->type() == QEvent::KeyPress);
            return true;
        }
        case QEvent::ShortcutOverride:
            event->accept();  // no menu shortcut either
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

// Bit 0x80 marks a key as down. A held key gives an edge in one update only, because UpdateInput
// then copies keys to keysPrevious.
bool KeyEdge(const InputState* state, uint8_t key) {
    return (state->keys[key] & 0x80) && !(state->keysPrevious[key] & 0x80);
}

bool KeyHeld(const InputState* state, uint8_t key) { return state->keys[key] & 0x80; }

// Maps an axis to 0-0xFFFF between two limits. The code holds the axis in bits 0-2, the joystick
// number in bits 8-10, reversal in bit 12, and the high bytes of the lower and upper limit in bits
// 16-23 and 24-31. With limits 0x40 and 0xC0, a reading of 0x8000 gives 16384 * 65536 / 32768 =
// 0x8000.
uint16_t AnalogPortValue(InputState* state, uint32_t code) {
    // A slot without a joystick reads its zero-filled state, like any other absent axis.
    const int slot = static_cast<int>((code >> 8) & 7) - 1;
    const uint32_t v = AxisValue(state, slot, static_cast<int>(code & 7));
    const uint32_t min = ((code >> 16) & 0xFF) << 8;
    const uint32_t max = (code >> 24) << 8;
    uint32_t value;
    // A reading that gets past these tests lies between two different limits, so the subtractions
    // cannot wrap and the divisor is not zero, even for a code whose max is below its min.
    if (v < min) {
        value = 0;
    } else if (v > max) {
        value = 0xFFFF;
    } else if (max == min) {
        value = 0;
    } else {
        double scaled = static_cast<double>(v - min) * 65536.0 / static_cast<double>(max - min);
        // A reading equal to max scales to 65536, which would become 0 in 16 bits without the cap.
        value = std::min(static_cast<uint32_t>(scaled), 0xFFFFu);
    }
    if (code & 0x1000) value = 0xFFFF - value;
    return static_cast<uint16_t>(value);
}

void ShowMessageFormatted(App* app, const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    app->ShowMessage(text, 120);
}

void HandleHotkeys(InputState* state) {
    App* app = state->app;
    Machine* machine = state->machine;
    const bool leftCtrl = KeyHeld(state, DIK_LCONTROL);

    if (KeyEdge(state, DIK_PAUSE)) machine->paused = machine->paused ? 0 : 1;
    if (leftCtrl && KeyEdge(state, DIK_F9)) app->showProfile = app->showProfile ? 0 : 1;
    if (!leftCtrl && KeyEdge(state, DIK_F9)) app->showFps = app->showFps ? 0 : 1;
    // Space asks for a step in each update while held, Return once per press.
    if (KeyHeld(state, DIK_SPACE)) machine->stepOnce = 1;
    if (KeyEdge(state, DIK_RETURN)) machine->stepOnce = 1;
    if (KeyEdge(state, DIK_F3)) machine->Reset();
    if (KeyEdge(state, DIK_SCROLL)) app->throttle = app->throttle ? 0 : 1;

    if (leftCtrl) {
        // The highest digit wins, and 0 over all of them; one message for the lot.
        int slot = -1;
        // Relies on the codes of 1 to 9 being consecutive; the code of 0 follows that of 9, hence
        // its own test.
        for (uint8_t key = DIK_1; key <= DIK_9; ++key) {
            if (KeyEdge(state, key)) slot = key - DIK_1 + 1;
        }
        if (KeyEdge(state, DIK_0)) slot = 0;
        if (slot >= 0) {
            app->stateSlot = slot;
            ShowMessageFormatted(app, "Savestate %d selected", app->stateSlot);
        }
    }

    // A prompt is confirmed by a second press while it is still the message on screen; the
    // prompts are told apart from every other message by one character.
    if (KeyEdge(state, DIK_F10)) {
        // Character 1 is the o of "Loading"; the other messages here have a different letter
        // there. Selecting a slot between the two presses shows its own message, so the next F10
        // asks again.
        if (app->messageFrames != 0 && app->message[1] == 'o') {
            app->stateFile.Load(app->stateSlot);
            ShowMessageFormatted(app, "State %d Loaded", app->stateSlot);
        } else {
            ShowMessageFormatted(app, "Loading Savestate %d. Confirm...", app->stateSlot);
        }
    }
    if (KeyEdge(state, DIK_F11)) {
        // Character 8 is the o of "Saving to". The load prompt has an S there, so F10 followed by
        // F11 does not save. A reworded message must keep both positions distinct.
        if (app->messageFrames != 0 && app->message[8] == 'o') {
            app->stateFile.Save(app->stateSlot);
            app->ShowMessage("State Saved", 120);
        } else {
            ShowMessageFormatted(app, "Saving to Savestate %d. Confirm...", app->stateSlot);
        }
    }

    if (KeyEdge(state, DIK_ADD)) {
        app->frameskip = std::min(app->frameskip + 1, 9);
        ShowMessageFormatted(app, "Frameskip %d", app->frameskip);
    }
    if (KeyEdge(state, DIK_SUBTRACT)) {
        // One step below 0 is -1, the automatic setting.
        app->frameskip = std::max(app->frameskip - 1, -1);
        if (app->frameskip == -1)
            app->ShowMessage("Frameskip Auto", 120);
        else
            ShowMessageFormatted(app, "Frameskip %d", app->frameskip);
    }

    const bool altEnter = KeyHeld(state, DIK_LMENU) && KeyEdge(state, DIK_RETURN);
    // Alt+Enter switches both ways; Escape can leave fullscreen but not enter it.
    if (altEnter) {
        app->ToggleFullscreen();
    } else if (KeyHeld(state, DIK_ESCAPE) && app->fullscreen) {
        app->ToggleFullscreen();
    }
}

}  // namespace

// Device pointers are overwritten, not closed, so a state already open has to go through
// CloseInput first.
bool OpenInput(InputPortTable* portTable, Machine* machine, App* app, InputState* state) {
    state->app = app;
    state->machine = machine;
    state->portTable = portTable;
    for (JoystickRecord& record : state->joysticks) record.device = nullptr;
    state->joystickCount = 0;
    state->mouseCount = 0;
    state->keyboard = hostKeyState;

    // Joysticks are a bonus: without the subsystem the keyboard still plays.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        state->directInput = &joystickSubsystem;
        // Nobody drains SDL's event queue; the state is read by polling.
        SDL_JoystickEventState(SDL_IGNORE);
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count && state->joystickCount < 4; ++index) {
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (!joystick) continue;
            // Slots fill without gaps: if SDL's joystick 0 fails to open, joystick 1 lands in slot
            // 0 and is named Joy 1.
            JoystickRecord& record = state->joysticks[state->joystickCount++];
            record.device = joystick;
            SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
            static_assert(sizeof guid.data == sizeof record.instance);
            std::memcpy(record.instance, guid.data, sizeof record.instance);
            record.state = {};
            // Zero would read as a hat pushed up.
            for (uint32_t& pov : record.state.pov) pov = 0xFFFFFFFF;
        }
    }

    std::memset(state->analogSelected, 0, sizeof state->analogSelected);
    ReadInputMapping(state);
    return true;
}

// Joysticks are closed before the subsystem they depend on is given back. Clearing the pointers
// and directInput keeps a second call from releasing anything twice.
void CloseInput(InputState* state) {
    if (!state) return;
    for (JoystickRecord& record : state->joysticks) {
        if (record.device) SDL_JoystickClose(static_cast<SDL_Joystick*>(record.device));
        record.device = nullptr;
    }
    state->joystickCount = 0;
    if (state->directInput) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    state->directInput = nullptr;
    state->keyboard = nullptr;
}

void PollInput(InputState* state) {
    std::memcpy(state->keys, hostKeyState, sizeof state->keys);
    if (state->joystickCount == 0) return;
    // With joystick events switched off, this call is what refreshes the readings PollJoystick
    // takes.
    SDL_JoystickUpdate();
    for (int slot = 0; slot < state->joystickCount && slot < 4; ++slot) PollJoystick(state->joysticks[slot]);
}

// Gives an axis of the last poll as 0-0xFFFF. Axes 6 and 7 are the first hat's horizontal and
// vertical directions; a slot or axis out of range reads 0.
uint32_t AxisValue(InputState* state, int slot, int axis) {
    if (!state || slot < 0 || slot >= 4) return 0;
    const JoystickRecord::State& s = state->joysticks[slot].state;
    auto polled = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 0xFFFF)); };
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
        // The sectors overlap so that a diagonal moves both axes: right-up, 4500, gives 0xF000
        // here and 0 on axis 7. Both values lie beyond the thresholds of IsControlActive, while
        // 0x8000 lies between them.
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

// With bits 8-11 clear, the low byte is a key code. Otherwise bits 8-10 are the joystick number
// from 1 and bits 4-7 a button number from 1; if those are zero, bits 1-3 are an axis and bit 0
// selects its high end. So 0x130 is button 3 of joystick 1, and 0x207 the high end of axis 3 on
// joystick 2.
bool IsControlActive(InputState* state, uint32_t code) {
    if ((code & 0xF00) == 0) return state->keys[code & 0xFF] & 0x80;
    // Codes come from mapping files too: joystick numbers 5-7 name no slot.
    const int slot = static_cast<int>((code >> 8) & 7) - 1;
    if (!Device(state, slot)) return false;
    if (code & 0xF0) return state->joysticks[slot].state.buttons[((code >> 4) & 0xF) - 1] & 0x80;
    const uint32_t v = AxisValue(state, slot, static_cast<int>((code >> 1) & 7));
    return (code & 1) ? v > 0xC000 : v < 0x4000;
}

// Works from the code alone, so the joystick need not be connected: 0x231 gives "Joy 2 Button 3"
// and 0x103 "Joy 1 Down".
const char* ControlName(InputState*, uint32_t code) {
    if ((code & 0xF00) == 0) {
        std::snprintf(controlNameBuffer, sizeof controlNameBuffer, "%s", DikKeyName(code & 0xFF));
    } else if (code & 0xF0) {
        std::snprintf(controlNameBuffer, sizeof controlNameBuffer, "Joy %d Button %d",
                      static_cast<int>((code >> 8) & 7), static_cast<int>((code >> 4) & 0xF));
    } else {
        std::snprintf(controlNameBuffer, sizeof controlNameBuffer, "Joy %d %s",
                      static_cast<int>((code >> 8) & 7), kDirectionNames[code & 0xF]);
    }
    return controlNameBuffer;
}

const char* AxisName(InputState* state, int slot, int axis) {
    SDL_Joystick* joystick = state ? Device(state, slot) : nullptr;
    if (!joystick || axis < 0 || axis > 5) return nullptr;
    // On a device with four SDL axes, axes 2 and 5 get no name, as they map to SDL axes 5 and 4.
    if (kSdlAxisOf[axis] >= SDL_JoystickNumAxes(joystick)) return nullptr;
    return kAxisNames[axis];
}

// Null means no joystick in the slot, an empty string one without a name.
const char* JoystickProductName(InputState* state, int slot) {
    SDL_Joystick* joystick = state ? Device(state, slot) : nullptr;
    if (!joystick) return nullptr;
    const char* name = SDL_JoystickName(joystick);
    return name ? name : "";
}

// Blocks until a control is used and returns its code in the layout IsControlActive reads. Within
// one poll a key wins over joysticks, a lower slot over a higher one, and a button over an axis.
uint32_t CaptureControl(InputState* state) {
    PollInput(state);
    // An axis resting at an end (or absent, reading 0) would end the capture at once.
    bool usable[4][8] = {};
    for (int slot = 0; slot < state->joystickCount && slot < 4; ++slot) {
        for (int axis = 0; axis < 8; ++axis) {
            uint32_t v = AxisValue(state, slot, axis);
            // Decided once for the whole capture: a trigger resting at 0 stays ignored even when
            // pulled.
            usable[slot][axis] = v != 0 && v != 0xFFFF;
        }
    }

    CaptureFilter filter;
    QCoreApplication* application = QCoreApplication::instance();
    if (application) application->installEventFilter(&filter);
    uint32_t result = 0;
    for (bool found = false; !found;) {
        // Key events reach the filter through this call; without it the loop would poll an
        // unchanging keyboard.
        if (application) QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The window was closed meanwhile: give up as Escape would.
        if (state->app && state->app->quitRequested) break;
        PollInput(state);
        for (int key = 0; key < 256 && !found; ++key) {
            if (!(state->keys[key] & 0x80)) continue;
            result = key == DIK_ESCAPE ? 0 : static_cast<uint32_t>(key);
            found = true;
        }
        for (int slot = 0; slot < state->joystickCount && slot < 4 && !found; ++slot) {
            if (!state->joysticks[slot].device) continue;
            const uint32_t joystick = static_cast<uint32_t>(slot + 1) << 8;
            // A control code holds button numbers 1-15 only; higher buttons are not captured.
            for (int button = 0; button < 15 && !found; ++button) {
                if (!(state->joysticks[slot].state.buttons[button] & 0x80)) continue;
                result = joystick | static_cast<uint32_t>(button + 1) << 4;
                found = true;
            }
            for (int axis = 0; axis < 8 && !found; ++axis) {
                if (!usable[slot][axis]) continue;
                uint32_t v = AxisValue(state, slot, axis);
                if (v < 0x4000) {
                    // Axis 1 of slot 0 pushed low gives 0x100 | 2 = 0x102, "Joy 1 Up".
                    result = joystick | static_cast<uint32_t>(axis * 2);
                    found = true;
                } else if (v > 0xC000) {
                    result = joystick | static_cast<uint32_t>(axis * 2 + 1);
                    found = true;
                }
            }
        }
        // The user takes a while to choose; a millisecond between polls spares a core.
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (application) application->removeEventFilter(&filter);
    return result;
}

void UpdateInput(InputState* state) {
    if (!state) return;
    PollInput(state);
    if (InputPortTable* table = state->portTable) {
        // Starting from the idle bits each time means a released control needs no undoing.
        std::memcpy(state->ports, table->idleBits, sizeof state->ports);
        bool claimA = false;
        bool claimB = false;
        for (InputPort& entry : table->entries) {
            const uint8_t port = entry.port & 7;
            const uint32_t code = static_cast<uint32_t>(entry.code);
            // For a latch, PORT_ACTIVE_LOW is its stored state, not a polarity: set drives the
            // mask's bits to 1, clear to 0, whether or not the key is down. The flip further down
            // comes after this, so the port shows it from the next update.
            if (entry.flags & PORT_LATCH) {
                if (entry.flags & PORT_ACTIVE_LOW)
                    state->ports[port] |= entry.mask;
                else
                    state->ports[port] &= static_cast<uint8_t>(~entry.mask);
            }
            // Analog codes have a layout of their own, so they must leave before IsControlActive
            // would misread them; they take no part in the groups either.
            if (entry.flags & PORT_ANALOG) {
                state->analog[port] = AnalogPortValue(state, code);
                continue;
            }
            if (!IsControlActive(state, code)) continue;
            // The first active entry of a group in table order claims it, and later ones count as
            // not pressed for this update.
            if (entry.flags & PORT_GROUP_A) {
                if (claimA) continue;
                claimA = true;
            }
            if (entry.flags & PORT_GROUP_B) {
                if (claimB) continue;
                claimB = true;
            }
            if (entry.flags & PORT_LATCH) {
                // Latches follow keyboard keys only: a joystick code has no key edge.
                if ((code & 0xF00) == 0 && KeyEdge(state, static_cast<uint8_t>(code & 0xFF)))
                    entry.flags ^= PORT_ACTIVE_LOW;
            } else if (entry.flags & PORT_ACTIVE_LOW) {
                // With idle bits 0xFF and mask 0x10, a pressed control gives 0xEF.
                state->ports[port] &= static_cast<uint8_t>(~entry.mask);
            } else {
                state->ports[port] |= entry.mask;
            }
        }
    }
    if (state->app && state->machine) HandleHotkeys(state);
    // Has to come last: latches and hotkeys both compare with the previous keys, and an earlier
    // copy would hide each press from them.
    std::memcpy(state->keysPrevious, state->keys, sizeof state->keys);
}
