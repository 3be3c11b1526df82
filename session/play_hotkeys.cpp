/*
 * Turns hotkey states read beforehand into fast-forward, rewind, screenshot, volume and menu
 * actions. Held states are passed on at every call, so a release gets through too; the other keys
 * act on the press alone. Mute and volume both end in SetMuted, which sends the level to the
 * frontend and shows it.
 */
#include <algorithm>
#include <cstdio>

#include "core/input_port_table.h"
#include "session/frontend.h"
#include "session/hotkeys.h"
#include "session/input_state.h"
#include "session/session.h"

// After HandleHotkeys has read them: the play features' keys, the volume's and the menu's.
void Session::HandlePlayHotkeys() {
    auto pressed = [this](Hotkey h) { return hotkeys[static_cast<int>(h)].pressed; };
    auto held = [this](Hotkey h) { return hotkeys[static_cast<int>(h)].held; };

    fastForwardHeld = held(Hotkey::FastForward);
    if (pressed(Hotkey::Rewind) && !RewindAvailable())
        ShowMessage("Rewind is off (Emulator > Options...)", 120);
    SetRewinding(held(Hotkey::Rewind));
    if (pressed(Hotkey::Screenshot)) TakeScreenshot();

    if (pressed(Hotkey::Mute)) SetMuted(!muted);
    for (Hotkey h : {Hotkey::VolumeDown, Hotkey::VolumeUp}) {
        if (!pressed(h)) continue;
        const int32_t step = h == Hotkey::VolumeUp ? VOLUME_STEP : -VOLUME_STEP;
        // From 95 a step up gives 105, held to 100; from 5 a step down gives -5, held to 0.
        play.volume = std::clamp(play.volume + step, 0, 100);
        // Unmutes, and even at either end of the range shows the level again.
        SetMuted(false);
    }
    if (pressed(Hotkey::MenuBar)) frontend.ToggleMenuBar();
    if (pressed(Hotkey::Menu)) frontend.OpenMenu();
}

// Muted, nothing is played (recordings keep the mix); either way the volume is said.
void Session::SetMuted(bool on) {
    muted = on;
    ApplyVolume();
    char text[64];
    if (muted)
        std::snprintf(text, sizeof text, "Audio muted");
    else
        std::snprintf(text, sizeof text, "Audio volume %d %%", play.volume);
    ShowMessage(text, 120);
}

void Session::ApplyVolume() { frontend.SetVolume(muted ? 0 : play.volume); }
