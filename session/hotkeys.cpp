#include "session/hotkeys.h"

#include <algorithm>
#include <cstdio>

#include "core/machine.h"
#include "host/platform/key_codes.h"
#include "session/input_state.h"
#include "session/session.h"

namespace {

void ShowMessageFormatted(Session& session, const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    session.ShowMessage(text, 120);
}

}  // namespace

const char* StateLoadMessage(StateLoadResult result) {
    switch (result) {
    case StateLoadResult::Loaded:
        return "State %d Loaded";
    case StateLoadResult::Empty:
        return "State %d Empty";
    case StateLoadResult::Unreadable:
        break;
    }
    return "State %d Unreadable";
}

bool KeyTakenByHotkeys(const InputState& state, uint8_t key) {
    return key >= DIK_1 && key <= DIK_0 && KeyHeld(state, DIK_LCONTROL);
}

void HandleHotkeys(Session& session) {
    const InputState& keys = *session.input;
    Machine& machine = *session.machine;
    const bool leftCtrl = KeyHeld(keys, DIK_LCONTROL);
    uint8_t& showProfile = session.profiler.showProfile;
    int32_t& frameskip = session.pacing.frameskip;

    if (KeyEdge(keys, DIK_PAUSE)) machine.paused = machine.paused ? 0 : 1;
    if (leftCtrl && KeyEdge(keys, DIK_F9)) showProfile = showProfile ? 0 : 1;
    if (!leftCtrl && KeyEdge(keys, DIK_F9)) session.showFps = session.showFps ? 0 : 1;
    if (KeyHeld(keys, DIK_SPACE)) machine.stepOnce = 1;
    if (KeyEdge(keys, DIK_RETURN)) machine.stepOnce = 1;
    if (KeyEdge(keys, DIK_F3)) session.ResetMachine();
    if (KeyEdge(keys, DIK_SCROLL)) session.throttle = session.throttle ? 0 : 1;

    if (leftCtrl) {
        // The highest digit wins, and 0 over all of them; one message for the lot.
        int slot = -1;
        for (uint8_t key = DIK_1; key <= DIK_9; ++key) {
            if (KeyEdge(keys, key)) slot = key - DIK_1 + 1;
        }
        if (KeyEdge(keys, DIK_0)) slot = 0;
        if (slot >= 0) {
            session.stateSlot = slot;
            ShowMessageFormatted(session, "Savestate %d selected", session.stateSlot);
        }
    }

    // A prompt is confirmed by a second press while it is still the message on screen; the
    // prompts are told apart from every other message by one character.
    if (KeyEdge(keys, DIK_F10)) {
        if (session.messageFrames != 0 && session.message[1] == 'o') {
            ShowMessageFormatted(session, StateLoadMessage(session.LoadState(session.stateSlot)),
                                 session.stateSlot);
        } else {
            ShowMessageFormatted(session, "Loading Savestate %d. Confirm...", session.stateSlot);
        }
    }
    if (KeyEdge(keys, DIK_F11)) {
        if (session.messageFrames != 0 && session.message[8] == 'o') {
            session.ShowMessage(session.SaveState(session.stateSlot) ? "State Saved" : "State Not Saved",
                                120);
        } else {
            ShowMessageFormatted(session, "Saving to Savestate %d. Confirm...", session.stateSlot);
        }
    }

    if (KeyEdge(keys, DIK_ADD)) {
        frameskip = std::min(frameskip + 1, 9);
        ShowMessageFormatted(session, "Frameskip %d", frameskip);
    }
    if (KeyEdge(keys, DIK_SUBTRACT)) {
        frameskip = std::max(frameskip - 1, -1);
        if (frameskip == -1)
            session.ShowMessage("Frameskip Auto", 120);
        else
            ShowMessageFormatted(session, "Frameskip %d", frameskip);
    }

    const bool altEnter = KeyHeld(keys, DIK_LMENU) && KeyEdge(keys, DIK_RETURN);
    if (altEnter) {
        session.ToggleFullscreen();
    } else if (KeyHeld(keys, DIK_ESCAPE) && session.fullscreen) {
        session.ToggleFullscreen();
    }
}
