#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/control_code.h"

struct SettingsKey;

// Every hotkey of the emulator, in the order the Hotkeys page lists them and an input update
// handles them.
enum class Hotkey : int {
    FastForward,  // held
    Rewind,       // held
    Screenshot,
    Pause,
    StepHeld,  // held: one frame per update while paused
    Step,
    Reset,
    ShowFps,
    ShowProfile,
    Throttle,
    Slot0,  // ... Slot0 + 9
    Slot9 = Slot0 + 9,
    LoadState,  // twice: the second press confirms
    SaveState,  // likewise
    FrameskipUp,
    FrameskipDown,
    Fullscreen,
    LeaveFullscreen,  // held, in full screen
    Mute,
    VolumeDown,
    VolumeUp,
    MenuBar,
    Menu,
    Count,
};
constexpr int HOTKEY_COUNT = static_cast<int>(Hotkey::Count);

// What a hotkey is bound to: a control (a key, or a joystick's button or direction; 0 for
// none) and a modifier key held with it (Left Ctrl or Left Alt), or none. In the settings
// file: the control code plus the modifier's key code times 65,536, in decimal, so that a
// plain key is its key code as ever.
struct HotkeyBinding {
    ControlCode control;
    uint8_t modifier = 0;  // DIK_LCONTROL, DIK_LMENU or 0

    static HotkeyBinding FromValue(uint32_t value) {
        return {ControlCode{value & 0xFFFF}, static_cast<uint8_t>(value >> 16)};
    }
    uint32_t Value() const { return control.value | static_cast<uint32_t>(modifier) << 16; }
    bool None() const { return control.value == 0; }
    // "Left Ctrl+F9", "Joy 1 Button 2"; empty for none.
    std::string Name() const;
    bool operator==(const HotkeyBinding& other) const { return Value() == other.Value(); }
};

// One hotkey: its name on the Hotkeys page, its key in the settings file, its default, and
// whether it gives way to a game control mapped to the same control (the play features' keys
// do; the classic keys act whatever the game has).
struct HotkeyInfo {
    const char* name;
    const SettingsKey& settingsKey;
    HotkeyBinding defaultBinding;
    bool givesWay;
};
std::span<const HotkeyInfo> Hotkeys();
const HotkeyInfo& HotkeyOf(Hotkey hotkey);

// The settings of the hotkeys, fast-forward, rewind, screenshots and volume, kept in
// Emulator.ini in the emulator's own section, [Emulator] (EMULATOR_SECTION), beside the
// window's keys:
//   the hotkeys' keys (the table)               HotkeyBinding values, 0 for none
//   FastForwardLimit                           2, 3, 4 or 8 times the romset's rate; 0 none
//   Rewind                                     1 on, 0 off; without the key on in a window,
//                                              off in a headless run (nobody holds the key there,
//                                              and keeping the history costs several times a frame)
//   RewindMemory                               megabytes, 64 to 4096
//   Volume                                     percent, 0 to 100
//   AudioLatency                               frames of sound written ahead of the sound
//                                              card, 1 to 4 (2)
//   RunAhead                                   frames the picture is shown ahead of the run,
//                                              0 to 2 (0); in a window only
// A value out of range reads as its default. Only values changed since they were read are
// written, so a file nobody changed the settings of keeps the lines it had.
struct PlaySettings {
    HotkeyBinding bindings[HOTKEY_COUNT];
    int32_t fastForwardLimit;
    bool rewindEnabled;
    int32_t rewindMegabytes;
    int32_t volume;
    int32_t audioLatency;
    int32_t runAhead;

    PlaySettings();
    HotkeyBinding& Binding(Hotkey hotkey) { return bindings[static_cast<int>(hotkey)]; }
    const HotkeyBinding& Binding(Hotkey hotkey) const { return bindings[static_cast<int>(hotkey)]; }
    // From the settings file `file`.
    void Read(const std::string& file, bool headless);
    // Writes every value that differs from `before` (what Read gave); false when the file
    // could not be written, with `failure` (when given) saying why.
    bool WriteChanged(const std::string& file, const PlaySettings& before,
                      std::string* failure = nullptr) const;
};

constexpr int32_t AUDIO_LATENCY_MIN = 1;
constexpr int32_t AUDIO_LATENCY_MAX = 4;
constexpr int32_t AUDIO_LATENCY_DEFAULT = 2;
constexpr int32_t RUN_AHEAD_MAX = 2;
constexpr int32_t REWIND_MEGABYTES_MIN = 64;
constexpr int32_t REWIND_MEGABYTES_MAX = 4096;
// The speed limits fast-forward offers, 0 being none.
constexpr int32_t FAST_FORWARD_LIMITS[] = {2, 3, 4, 8, 0};
// A volume hotkey's step, in percent.
constexpr int32_t VOLUME_STEP = 10;
