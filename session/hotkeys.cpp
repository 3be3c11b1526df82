#include "session/hotkeys.h"

#include <algorithm>
#include <cstdio>

#include "core/input_port_table.h"
#include "core/machine.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/session.h"

const char* StateLoadMessage(StateLoadResult result) {
    switch (result) {
    case StateLoadResult::Loaded:
        return "State %d Loaded";
    case StateLoadResult::Empty:
        return "State %d Empty";
    case StateLoadResult::Unreadable:
        break;
    case StateLoadResult::NotInMovie:
        return "State %d is not of this movie";
    }
    return "State %d Unreadable";
}

bool KeyTakenByHotkeys(const InputState& state, uint8_t key) { return state.keysTaken[key]; }

const InputPort* GameControlOn(const InputPortTable* table, ControlCode code) {
    if (!table || code.value == 0) return nullptr;
    for (const InputPort& entry : table->entries)
        if (!(entry.flags & PORT_ANALOG) && static_cast<uint32_t>(entry.code) == code.value) return &entry;
    return nullptr;
}

// A key pressed while the modifier of a hotkey bound to it is held is the hotkeys' until it
// is let go, whichever key goes up first: Left Ctrl, 6, then Ctrl up selects slot 6 and
// inserts no coin.
void Session::TakeHotkeyKeys() {
    InputState& keys = *input;
    for (int key = 0; key < 256; ++key) {
        if (!KeyHeld(keys, static_cast<uint8_t>(key))) {
            keys.keysTaken[key] = false;
            continue;
        }
        if (keys.keysTaken[key]) continue;
        for (const HotkeyBinding& binding : play.bindings)
            if (binding.modifier && binding.control.IsKey() && binding.control.KeyCode() == key &&
                KeyHeld(keys, binding.modifier))
                keys.keysTaken[key] = true;
    }
}

// Each hotkey as it is in this update, from its binding: held, and pressed since the last
// update (for a key its edge; for a joystick's control against the update before).
void Session::ReadHotkeys() {
    const InputState& keys = *input;
    const bool leftCtrl = KeyHeld(keys, DIK_LCONTROL);
    for (int i = 0; i < HOTKEY_COUNT; ++i) {
        const HotkeyBinding& binding = play.bindings[i];
        HotkeyState& now = hotkeys[i];
        const bool wasHeld = now.held;
        now = {};
        if (binding.None()) continue;
        if (Hotkeys()[static_cast<size_t>(i)].givesWay && GameControlOn(keys.portTable, binding.control))
            continue;
        bool modifier = binding.modifier == 0 || KeyHeld(keys, binding.modifier);
        // With Left Ctrl held, a control that Left Ctrl and it make a hotkey of is that one's
        // alone (F9 and Left Ctrl+F9).
        if (binding.modifier == 0 && leftCtrl)
            for (const HotkeyBinding& other : play.bindings)
                if (other.modifier == DIK_LCONTROL && other.control.value == binding.control.value)
                    modifier = false;
        if (!modifier) continue;
        now.held = IsControlActive(&keys, binding.control.value);
        now.pressed =
            binding.control.IsKey() ? KeyEdge(keys, binding.control.KeyCode()) : now.held && !wasHeld;
    }
}

// The prompt just shown waits for its confirmation; the line under it says how.
void Session::ShowPrompt(Prompt which, const char* what) {
    prompt = which;
    const HotkeyBinding& key = play.Binding(which == Prompt::Load ? Hotkey::LoadState : Hotkey::SaveState);
    char text[96];
    std::snprintf(text, sizeof text, "%s again to %s slot %d", key.Name().c_str(), what, stateSlot);
    messageHint = text;
}

void Session::HandleHotkeys() {
    Machine& board = *machine;
    bool& showProfile = profiler.showProfile;
    int32_t& frameskip = pacing.frameskip;
    auto pressed = [this](Hotkey h) { return hotkeys[static_cast<int>(h)].pressed; };
    auto held = [this](Hotkey h) { return hotkeys[static_cast<int>(h)].held; };
    auto showFormatted = [this](const char* format, int value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        ShowMessage(text, 120);
    };
    ReadHotkeys();

    if (pressed(Hotkey::Pause)) board.paused = board.paused ? 0 : 1;
    if (pressed(Hotkey::ShowProfile)) showProfile = !showProfile;
    if (pressed(Hotkey::ShowFps)) showFps = !showFps;
    if (held(Hotkey::StepHeld)) board.stepOnce = 1;
    if (pressed(Hotkey::Step)) board.stepOnce = 1;
    if (pressed(Hotkey::Reset)) ResetMachine();
    if (pressed(Hotkey::Throttle)) throttle = !throttle;

    // The highest digit wins, and 0 over all of them; one message for the lot.
    int slot = -1;
    for (int n = 1; n <= 9; ++n)
        if (pressed(static_cast<Hotkey>(static_cast<int>(Hotkey::Slot0) + n))) slot = n;
    if (pressed(Hotkey::Slot0)) slot = 0;
    if (slot >= 0) {
        stateSlot = slot;
        showFormatted("Savestate %d selected", stateSlot);
    }

    // A prompt is confirmed by a second press while it is still the message on screen (any
    // other message cancels it); the line below it names the key to press.
    if (pressed(Hotkey::LoadState)) {
        if (messageFrames != 0 && prompt == Prompt::Load) {
            showFormatted(StateLoadMessage(LoadState(stateSlot)), stateSlot);
        } else {
            showFormatted("Loading Savestate %d. Confirm...", stateSlot);
            ShowPrompt(Prompt::Load, "load");
        }
    }
    if (pressed(Hotkey::SaveState)) {
        if (messageFrames != 0 && prompt == Prompt::Save) {
            ShowMessage(SaveState(stateSlot) ? "State Saved" : "State Not Saved", 120);
        } else {
            showFormatted("Saving to Savestate %d. Confirm...", stateSlot);
            ShowPrompt(Prompt::Save, "save");
        }
    }

    if (pressed(Hotkey::FrameskipUp)) {
        frameskip = std::min(frameskip + 1, 9);
        showFormatted("Frameskip %d", frameskip);
    }
    if (pressed(Hotkey::FrameskipDown)) {
        frameskip = std::max(frameskip - 1, -1);
        if (frameskip == -1)
            ShowMessage("Frameskip Auto", 120);
        else
            showFormatted("Frameskip %d", frameskip);
    }

    if (pressed(Hotkey::Fullscreen)) {
        ToggleFullscreen();
    } else if (held(Hotkey::LeaveFullscreen) && fullscreen) {
        ToggleFullscreen();
    }
}
