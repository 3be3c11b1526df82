/*
 * Holds the table of hotkeys and moves the play settings between memory and the settings file. The
 * constructor fills in defaults, Read replaces them with what the file has, and WriteChanged
 * compares the current values with an earlier copy and writes the differences. The table ties
 * these together: its row number is the Hotkey value and the index into the bindings. Values from
 * the file are checked on the way in, and one that fails gives way to its default.
 */
#include "session/play_settings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/key_codes.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "session/input_state.h"

namespace {

constexpr HotkeyBinding Key(uint8_t key, uint8_t modifier = 0) { return {ControlCode::Key(key), modifier}; }

// Rows must stand in the order of the Hotkey enum, since HotkeyOf, the constructor, Read and
// WriteChanged index by it. The digit keys' codes run on from DIK_1 to DIK_9, so DIK_1 + 1 is the
// 2 key; DIK_0 comes after DIK_9, which is why slot 0 names its key outright.
const HotkeyInfo kHotkeys[] = {
    {"Fast forward (hold)", settings::FAST_FORWARD_KEY, Key(DIK_TAB), true},
    {"Rewind (hold)", settings::REWIND_KEY, Key(DIK_GRAVE), true},
    {"Screenshot", settings::SCREENSHOT_KEY, Key(DIK_F12), true},
    {"Pause", settings::PAUSE_KEY, Key(DIK_PAUSE), false},
    {"Run frames while paused (hold)", settings::STEP_HELD_KEY, Key(DIK_SPACE), false},
    {"Run one frame while paused", settings::STEP_KEY, Key(DIK_RETURN), false},
    {"Reset", settings::RESET_KEY, Key(DIK_F3), false},
    {"Show FPS", settings::FPS_KEY, Key(DIK_F9), false},
    {"Show profiling", settings::PROFILE_KEY, Key(DIK_F9, DIK_LCONTROL), false},
    {"Speed throttle", settings::THROTTLE_KEY, Key(DIK_SCROLL), false},
    {"Select state slot 0", settings::SLOT_KEYS[0], Key(DIK_0, DIK_LCONTROL), false},
    {"Select state slot 1", settings::SLOT_KEYS[1], Key(DIK_1, DIK_LCONTROL), false},
    {"Select state slot 2", settings::SLOT_KEYS[2], Key(DIK_1 + 1, DIK_LCONTROL), false},
    {"Select state slot 3", settings::SLOT_KEYS[3], Key(DIK_1 + 2, DIK_LCONTROL), false},
    {"Select state slot 4", settings::SLOT_KEYS[4], Key(DIK_1 + 3, DIK_LCONTROL), false},
    {"Select state slot 5", settings::SLOT_KEYS[5], Key(DIK_1 + 4, DIK_LCONTROL), false},
    {"Select state slot 6", settings::SLOT_KEYS[6], Key(DIK_1 + 5, DIK_LCONTROL), false},
    {"Select state slot 7", settings::SLOT_KEYS[7], Key(DIK_1 + 6, DIK_LCONTROL), false},
    {"Select state slot 8", settings::SLOT_KEYS[8], Key(DIK_1 + 7, DIK_LCONTROL), false},
    {"Select state slot 9", settings::SLOT_KEYS[9], Key(DIK_9, DIK_LCONTROL), false},
    {"Load state (press twice)", settings::LOAD_STATE_KEY, Key(DIK_F10), false},
    {"Save state (press twice)", settings::SAVE_STATE_KEY, Key(DIK_F11), false},
    {"Frame skip up", settings::FRAMESKIP_UP_KEY, Key(DIK_ADD), false},
    {"Frame skip down", settings::FRAMESKIP_DOWN_KEY, Key(DIK_SUBTRACT), false},
    {"Full screen", settings::FULLSCREEN_KEY, Key(DIK_RETURN, DIK_LMENU), false},
    {"Leave full screen", settings::LEAVE_FULLSCREEN_KEY, Key(DIK_ESCAPE), false},
    {"Mute", settings::MUTE_KEY, Key(DIK_F6), true},
    {"Volume down", settings::VOLUME_DOWN_KEY, Key(DIK_F7), true},
    {"Volume up", settings::VOLUME_UP_KEY, Key(DIK_F8), true},
    {"Show or hide the menu bar", settings::MENU_BAR_KEY, Key(DIK_F4), true},
    {"Open the menu", settings::MENU_KEY, {}, true},
};
// Catches a missing or extra row, but not two rows swapped.
static_assert(std::size(kHotkeys) == HOTKEY_COUNT);

// A binding from the file: a control code that names a key or a joystick 1-4, and no
// modifier or one of the two.
bool Usable(uint32_t value) {
    const HotkeyBinding binding = HotkeyBinding::FromValue(value);
    // FromValue drops the top eight bits, so they are tested on the raw value; otherwise a number
    // too large could pass as a valid binding.
    if (value >> 24 ||
        (binding.modifier != 0 && binding.modifier != DIK_LCONTROL && binding.modifier != DIK_LMENU))
        return false;
    const ControlCode code = binding.control;
    // The control may use the low 11 bits only: 0x7FF gets past the mask, 0x800 does not.
    return (code.value & ~0x7FFu) == 0 && (code.IsKey() || (code.Joystick() >= 1 && code.Joystick() <= 4));
}

constexpr int32_t DEFAULT_FAST_FORWARD_LIMIT = 4;
constexpr int32_t DEFAULT_REWIND_MEGABYTES = 256;

// A value out of range becomes the default, not the nearest bound: 5000 megabytes of rewind memory
// reads as 256, not 4096.
int ReadInt(const std::string& file, const SettingsKey& key, int defaultValue, int low, int high) {
    const int value = GetSetting(file, key, defaultValue);
    return value < low || value > high ? defaultValue : value;
}

// The longest int, -2147483648, takes 12 bytes with its terminator, so 16 are enough.
bool WriteInt(const std::string& file, const SettingsKey& key, int value, std::string* failure) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteSetting(file, key, text, failure);
}

}  // namespace

std::string HotkeyBinding::Name() const {
    // Only the control counts here: a modifier without one still gives an empty name.
    if (None()) return {};
    std::string name = modifier ? std::string(DikKeyName(modifier)) + "+" : std::string();
    return name + ControlName(control.value);
}

std::span<const HotkeyInfo> Hotkeys() { return kHotkeys; }

const HotkeyInfo& HotkeyOf(Hotkey hotkey) { return kHotkeys[static_cast<int>(hotkey)]; }

PlaySettings::PlaySettings()
    : fastForwardLimit(DEFAULT_FAST_FORWARD_LIMIT),
      rewindEnabled(true),
      rewindMegabytes(DEFAULT_REWIND_MEGABYTES),
      volume(100),
      audioLatency(AUDIO_LATENCY_DEFAULT),
      runAhead(0) {
    for (int i = 0; i < HOTKEY_COUNT; ++i) bindings[i] = kHotkeys[i].defaultBinding;
}

void PlaySettings::Read(const std::string& file, bool headless) {
    for (int i = 0; i < HOTKEY_COUNT; ++i) {
        // A missing key reads as -1, which is 0xFFFFFFFF unsigned and fails Usable, so the default
        // binding is taken. A stored 0 therefore stays distinct from no entry at all.
        const auto value = static_cast<uint32_t>(GetSetting(file, kHotkeys[i].settingsKey, -1));
        bindings[i] = Usable(value) ? HotkeyBinding::FromValue(value) : kHotkeys[i].defaultBinding;
    }
    fastForwardLimit = GetSetting(file, settings::FAST_FORWARD_LIMIT, DEFAULT_FAST_FORWARD_LIMIT);
    // The limits have gaps, so a range check would not do: 5 lies between 4 and 8 but is not
    // offered, and reads as 4.
    if (std::find(std::begin(FAST_FORWARD_LIMITS), std::end(FAST_FORWARD_LIMITS), fastForwardLimit) ==
        std::end(FAST_FORWARD_LIMITS))
        fastForwardLimit = DEFAULT_FAST_FORWARD_LIMIT;
    // The headless flag only picks the default; a valid 0 or 1 in the file wins in either mode.
    rewindEnabled = ReadInt(file, settings::REWIND, headless ? 0 : 1, 0, 1) != 0;
    rewindMegabytes = ReadInt(file, settings::REWIND_MEMORY, DEFAULT_REWIND_MEGABYTES, REWIND_MEGABYTES_MIN,
                              REWIND_MEGABYTES_MAX);
    volume = ReadInt(file, settings::VOLUME, 100, 0, 100);
    runAhead = ReadInt(file, settings::RUN_AHEAD, 0, 0, RUN_AHEAD_MAX);
    audioLatency =
        ReadInt(file, settings::AUDIO_LATENCY, AUDIO_LATENCY_DEFAULT, AUDIO_LATENCY_MIN, AUDIO_LATENCY_MAX);
}

bool PlaySettings::WriteChanged(const std::string& file, const PlaySettings& before,
                                std::string* failure) const {
    bool ok = true;
    auto write = [&](const SettingsKey& key, int value, int old) {
        // After the first failure nothing more is written, so `failure` keeps the reason for that
        // one. Values written before it stay in the file.
        if (ok && value != old) ok = WriteInt(file, key, value, failure);
    };
    // Control and modifier are compared and written as one number: Left Ctrl+F9 is 29 * 65536 + 67
    // = 1900611.
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        write(kHotkeys[i].settingsKey, static_cast<int>(bindings[i].Value()),
              static_cast<int>(before.bindings[i].Value()));
    write(settings::FAST_FORWARD_LIMIT, fastForwardLimit, before.fastForwardLimit);
    write(settings::REWIND, rewindEnabled, before.rewindEnabled);
    write(settings::REWIND_MEMORY, rewindMegabytes, before.rewindMegabytes);
    write(settings::VOLUME, volume, before.volume);
    write(settings::AUDIO_LATENCY, audioLatency, before.audioLatency);
    write(settings::RUN_AHEAD, runAhead, before.runAhead);
    return ok;
}
