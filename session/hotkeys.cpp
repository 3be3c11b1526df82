#include "session/hotkeys.h"

#include <algorithm>
#include <cstdio>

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

bool KeyTakenByHotkeys(const InputState& state, uint8_t key) {
    return key >= DIK_1 && key <= DIK_0 && KeyHeld(state, DIK_LCONTROL);
}

void Session::HandleHotkeys() {
    const InputState& keys = *input;
    Machine& board = *machine;
    const bool leftCtrl = KeyHeld(keys, DIK_LCONTROL);
    bool& showProfile = profiler.showProfile;
    int32_t& frameskip = pacing.frameskip;
    auto showFormatted = [this](const char* format, int value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        ShowMessage(text, 120);
    };

    if (KeyEdge(keys, DIK_PAUSE)) board.paused = board.paused ? 0 : 1;
    if (leftCtrl && KeyEdge(keys, DIK_F9)) showProfile = !showProfile;
    if (!leftCtrl && KeyEdge(keys, DIK_F9)) showFps = !showFps;
    if (KeyHeld(keys, DIK_SPACE)) board.stepOnce = 1;
    if (KeyEdge(keys, DIK_RETURN)) board.stepOnce = 1;
    if (KeyEdge(keys, DIK_F3)) ResetMachine();
    if (KeyEdge(keys, DIK_SCROLL)) throttle = !throttle;

    if (leftCtrl) {
        // The highest digit wins, and 0 over all of them; one message for the lot.
        int slot = -1;
        for (uint8_t key = DIK_1; key <= DIK_9; ++key) {
            if (KeyEdge(keys, key)) slot = key - DIK_1 + 1;
        }
        if (KeyEdge(keys, DIK_0)) slot = 0;
        if (slot >= 0) {
            stateSlot = slot;
            showFormatted("Savestate %d selected", stateSlot);
        }
    }

    // A prompt is confirmed by a second press while it is still the message on screen; the
    // prompts are told apart from every other message by one character.
    if (KeyEdge(keys, DIK_F10)) {
        if (messageFrames != 0 && message.size() > 1 && message[1] == 'o') {
            showFormatted(StateLoadMessage(LoadState(stateSlot)), stateSlot);
        } else {
            showFormatted("Loading Savestate %d. Confirm...", stateSlot);
        }
    }
    if (KeyEdge(keys, DIK_F11)) {
        if (messageFrames != 0 && message.size() > 8 && message[8] == 'o') {
            ShowMessage(SaveState(stateSlot) ? "State Saved" : "State Not Saved", 120);
        } else {
            showFormatted("Saving to Savestate %d. Confirm...", stateSlot);
        }
    }

    if (KeyEdge(keys, DIK_ADD)) {
        frameskip = std::min(frameskip + 1, 9);
        showFormatted("Frameskip %d", frameskip);
    }
    if (KeyEdge(keys, DIK_SUBTRACT)) {
        frameskip = std::max(frameskip - 1, -1);
        if (frameskip == -1)
            ShowMessage("Frameskip Auto", 120);
        else
            showFormatted("Frameskip %d", frameskip);
    }

    const bool altEnter = KeyHeld(keys, DIK_LMENU) && KeyEdge(keys, DIK_RETURN);
    if (altEnter) {
        ToggleFullscreen();
    } else if (KeyHeld(keys, DIK_ESCAPE) && fullscreen) {
        ToggleFullscreen();
    }
}
