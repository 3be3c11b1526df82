#include "host/input/joystick_subsystem.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/input_state.h"

namespace {

SDL_Joystick* Device(const InputState* state, int slot) {
    if (!state || slot < 0 || slot >= 4) return nullptr;
    return static_cast<SDL_Joystick*>(state->joysticks[slot].device);
}

// Hundredths of a degree clockwise from up; 0xFFFFFFFF when centred.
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
    for (int a = 0; a < 6; ++a) *axes[a] = a < axisCount ? SDL_JoystickGetAxis(joystick, a) + 32768 : 0;
    s.slider[0] = s.slider[1] = 0;
    const int hatCount = SDL_JoystickNumHats(joystick);
    for (int h = 0; h < 4; ++h)
        s.pov[h] = h < hatCount ? HatToPov(SDL_JoystickGetHat(joystick, h)) : 0xFFFFFFFF;
    const int buttonCount = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < 32; ++b)
        s.buttons[b] = b < buttonCount && SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;
}

// A button pressed since the last poll counts as down for this one, even if it is up again.
void AddPressesSincePoll(InputState* state) {
    SDL_Event events[32];
    int n;
    while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONDOWN)) > 0) {
        for (int i = 0; i < n; ++i) {
            const SDL_JoyButtonEvent& press = events[i].jbutton;
            if (press.button >= 32) continue;
            for (int slot = 0; slot < state->joystickCount && slot < 4; ++slot) {
                auto* joystick = static_cast<SDL_Joystick*>(state->joysticks[slot].device);
                if (joystick && SDL_JoystickInstanceID(joystick) == press.which)
                    state->joysticks[slot].state.buttons[press.button] = 0x80;
            }
        }
    }
    // The other joystick events say nothing the polled state does not; the device events
    // stay queued for whoever watches for joysticks coming and going.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBUTTONUP);
}

// Axis number (lX, lY, lRz, lZ, lRx, lRy) to SDL's axis index (lX, lY, lZ, lRx, lRy, lRz).
constexpr int kSdlAxisOf[6] = {0, 1, 5, 2, 3, 4};
const char* const kAxisNames[6] = {"X Axis", "Y Axis", "Z Rotation", "Z Axis", "X Rotation", "Y Rotation"};

}  // namespace

JoystickSubsystem::JoystickSubsystem(InputState& input) : state(input) {
    for (JoystickRecord& record : state.joysticks) {
        record.device = nullptr;
        std::memset(record.instance, 0, sizeof record.instance);
    }
    state.joystickCount = 0;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    subsystem = true;
    // The state is read by polling; the button events are kept only so that a press released
    // again before the next poll is still seen (PollJoysticks drains them). The devices come
    // and go through SDL's list, which each update refreshes.
    SDL_JoystickEventState(SDL_ENABLE);
    TakeUp(nullptr);
}

JoystickSubsystem::~JoystickSubsystem() {
    for (JoystickRecord& record : state.joysticks) {
        if (record.device) SDL_JoystickClose(static_cast<SDL_Joystick*>(record.device));
        record.device = nullptr;
    }
    state.joystickCount = 0;
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<std::string> JoystickSubsystem::Update() {
    std::vector<std::string> lines;
    if (!subsystem) return lines;
    SDL_JoystickUpdate();
    // The list says who came and went; the queued device events would only pile up.
    SDL_FlushEvents(SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED);
    Drop(lines);
    TakeUp(&lines);
    return lines;
}

void JoystickSubsystem::Drop(std::vector<std::string>& lines) {
    for (int slot = 0; slot < 4; ++slot) {
        JoystickRecord& record = state.joysticks[slot];
        auto* joystick = static_cast<SDL_Joystick*>(record.device);
        if (!joystick || SDL_JoystickGetAttached(joystick)) continue;
        SDL_JoystickClose(joystick);
        record.device = nullptr;
        record.state = {};
        openedIds[slot] = -1;
        lines.push_back("Joystick " + std::to_string(slot + 1) + " disconnected: " + names[slot]);
    }
    CountSlots();
}

void JoystickSubsystem::TakeUp(std::vector<std::string>* lines) {
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        bool opened = false;
        for (int32_t taken : openedIds) opened = opened || taken == id;
        if (opened) continue;
        uint8_t identifier[16];
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        static_assert(sizeof guid.data == sizeof identifier);
        std::memcpy(identifier, guid.data, sizeof identifier);
        const int slot = FreeSlotFor(identifier);
        if (slot < 0) break;  // four are in use
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (!joystick) continue;
        JoystickRecord& record = state.joysticks[slot];
        record.device = joystick;
        std::memcpy(record.instance, identifier, sizeof record.instance);
        record.state = {};
        for (uint32_t& pov : record.state.pov) pov = 0xFFFFFFFF;
        openedIds[slot] = SDL_JoystickInstanceID(joystick);
        const char* name = SDL_JoystickName(joystick);
        names[slot] = name ? name : "";
        if (lines) lines->push_back("Joystick " + std::to_string(slot + 1) + " connected: " + names[slot]);
    }
    CountSlots();
}

int JoystickSubsystem::FreeSlotFor(const uint8_t (&identifier)[16]) const {
    static const uint8_t never[16] = {};
    auto freeWhere = [&](auto&& test) {
        for (int slot = 0; slot < 4; ++slot)
            if (!state.joysticks[slot].device && test(state.joysticks[slot])) return slot;
        return -1;
    };
    int slot =
        freeWhere([&](const JoystickRecord& r) { return std::memcmp(r.instance, identifier, 16) == 0; });
    if (slot < 0)
        slot = freeWhere([&](const JoystickRecord& r) { return std::memcmp(r.instance, never, 16) == 0; });
    if (slot < 0) slot = freeWhere([](const JoystickRecord&) { return true; });
    return slot;
}

// Slots may have holes once a joystick was pulled out: the count covers the last one used.
void JoystickSubsystem::CountSlots() {
    state.joystickCount = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (state.joysticks[slot].device) state.joystickCount = static_cast<uint8_t>(slot + 1);
}

void PollJoysticks(InputState* state) {
    if (!state || state->joystickCount == 0) return;
    SDL_JoystickUpdate();
    for (int slot = 0; slot < state->joystickCount && slot < 4; ++slot) PollJoystick(state->joysticks[slot]);
    AddPressesSincePoll(state);
}

const char* AxisName(const InputState* state, int slot, int axis) {
    SDL_Joystick* joystick = Device(state, slot);
    if (!joystick || axis < 0 || axis > 5) return nullptr;
    if (kSdlAxisOf[axis] >= SDL_JoystickNumAxes(joystick)) return nullptr;
    return kAxisNames[axis];
}

const char* JoystickProductName(const InputState* state, int slot) {
    SDL_Joystick* joystick = Device(state, slot);
    if (!joystick) return nullptr;
    const char* name = SDL_JoystickName(joystick);
    return name ? name : "";
}
