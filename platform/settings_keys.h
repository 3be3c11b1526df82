#pragma once
#include <string>

#include "platform/settings.h"

// Every key of Emulator.ini, with its section: whatever reads a setting and whatever writes
// it names the key from this table (a new setting is a line here). A numbered key (Dir1..Dir9,
// Recent1..Recent10) is its stem and its count. Sections and keys match without regard to case, so a file
// written by hand in another case still reads.
struct SettingsKey {
    const char* section;
    const char* name;
    int count = 0;  // a numbered key: name1 .. name<count>

    // The key's name; for a numbered key, that of its n-th (1 .. count).
    std::string Name(int n = 0) const { return n ? name + std::to_string(n) : std::string(name); }
};

namespace settings {

constexpr const char* RENDERER = "Renderer";
constexpr const char* ROM_DIRS = "RomDirs";

// The classic sections.
inline constexpr SettingsKey FULL_MODE{RENDERER, "FullMode"};
inline constexpr SettingsKey SOUND{RENDERER, "Sound"};
inline constexpr SettingsKey FRAMESKIP{RENDERER, "Frameskip"};
inline constexpr SettingsKey ROM_DIR{ROM_DIRS, "Dir", 9};

// The emulator's own section: the play settings (session/play_settings.h)...
inline constexpr SettingsKey FAST_FORWARD_KEY{EMULATOR_SECTION, "FastForwardKey"};
inline constexpr SettingsKey REWIND_KEY{EMULATOR_SECTION, "RewindKey"};
inline constexpr SettingsKey SCREENSHOT_KEY{EMULATOR_SECTION, "ScreenshotKey"};
inline constexpr SettingsKey PAUSE_KEY{EMULATOR_SECTION, "PauseKey"};
inline constexpr SettingsKey STEP_HELD_KEY{EMULATOR_SECTION, "StepHeldKey"};
inline constexpr SettingsKey STEP_KEY{EMULATOR_SECTION, "StepKey"};
inline constexpr SettingsKey RESET_KEY{EMULATOR_SECTION, "ResetKey"};
inline constexpr SettingsKey FPS_KEY{EMULATOR_SECTION, "FpsKey"};
inline constexpr SettingsKey PROFILE_KEY{EMULATOR_SECTION, "ProfileKey"};
inline constexpr SettingsKey THROTTLE_KEY{EMULATOR_SECTION, "ThrottleKey"};
// The keys selecting state slots 0-9.
inline constexpr SettingsKey SLOT_KEYS[10] = {{EMULATOR_SECTION, "Slot0Key"}, {EMULATOR_SECTION, "Slot1Key"},
                                              {EMULATOR_SECTION, "Slot2Key"}, {EMULATOR_SECTION, "Slot3Key"},
                                              {EMULATOR_SECTION, "Slot4Key"}, {EMULATOR_SECTION, "Slot5Key"},
                                              {EMULATOR_SECTION, "Slot6Key"}, {EMULATOR_SECTION, "Slot7Key"},
                                              {EMULATOR_SECTION, "Slot8Key"}, {EMULATOR_SECTION, "Slot9Key"}};
inline constexpr SettingsKey LOAD_STATE_KEY{EMULATOR_SECTION, "LoadStateKey"};
inline constexpr SettingsKey SAVE_STATE_KEY{EMULATOR_SECTION, "SaveStateKey"};
inline constexpr SettingsKey FRAMESKIP_UP_KEY{EMULATOR_SECTION, "FrameskipUpKey"};
inline constexpr SettingsKey FRAMESKIP_DOWN_KEY{EMULATOR_SECTION, "FrameskipDownKey"};
inline constexpr SettingsKey FULLSCREEN_KEY{EMULATOR_SECTION, "FullscreenKey"};
inline constexpr SettingsKey LEAVE_FULLSCREEN_KEY{EMULATOR_SECTION, "LeaveFullscreenKey"};
inline constexpr SettingsKey MUTE_KEY{EMULATOR_SECTION, "MuteKey"};
inline constexpr SettingsKey VOLUME_DOWN_KEY{EMULATOR_SECTION, "VolumeDownKey"};
inline constexpr SettingsKey VOLUME_UP_KEY{EMULATOR_SECTION, "VolumeUpKey"};
inline constexpr SettingsKey MENU_BAR_KEY{EMULATOR_SECTION, "MenuBarKey"};
inline constexpr SettingsKey MENU_KEY{EMULATOR_SECTION, "MenuKey"};
inline constexpr SettingsKey FAST_FORWARD_LIMIT{EMULATOR_SECTION, "FastForwardLimit"};
inline constexpr SettingsKey REWIND{EMULATOR_SECTION, "Rewind"};
inline constexpr SettingsKey REWIND_MEMORY{EMULATOR_SECTION, "RewindMemory"};
inline constexpr SettingsKey VOLUME{EMULATOR_SECTION, "Volume"};
inline constexpr SettingsKey AUDIO_LATENCY{EMULATOR_SECTION, "AudioLatency"};
inline constexpr SettingsKey RUN_AHEAD{EMULATOR_SECTION, "RunAhead"};
// ... and the window's (app/app_settings.h).
inline constexpr SettingsKey WINDOW_SCALE{EMULATOR_SECTION, "WindowScale"};
inline constexpr SettingsKey WINDOW_X{EMULATOR_SECTION, "WindowX"};
inline constexpr SettingsKey WINDOW_Y{EMULATOR_SECTION, "WindowY"};
inline constexpr SettingsKey ASPECT{EMULATOR_SECTION, "Aspect"};
inline constexpr SettingsKey INTEGER_SCALING{EMULATOR_SECTION, "IntegerScaling"};
inline constexpr SettingsKey FILTER{EMULATOR_SECTION, "Filter"};
inline constexpr SettingsKey CRT_BLOOM{EMULATOR_SECTION, "CrtBloom"};
inline constexpr SettingsKey PAUSE_IN_BACKGROUND{EMULATOR_SECTION, "PauseInBackground"};
inline constexpr SettingsKey RESUME{EMULATOR_SECTION, "Resume"};
inline constexpr SettingsKey RECENT{EMULATOR_SECTION, "Recent", 10};

}  // namespace settings

// A settings file's operations on a key of the table (n: which of a numbered key).
inline int GetSetting(const std::string& file, const SettingsKey& key, int defaultValue, int n = 0) {
    return GetProfileInt(key.section, key.Name(n).c_str(), defaultValue, file.c_str());
}
inline std::string GetSettingText(const std::string& file, const SettingsKey& key, int n = 0) {
    return GetProfileString(key.section, key.Name(n).c_str(), "", 255, file.c_str());
}
inline bool WriteSetting(const std::string& file, const SettingsKey& key, const char* value,
                         std::string* failure = nullptr, int n = 0) {
    return WriteProfileString(key.section, key.Name(n).c_str(), value, file.c_str(), failure);
}
