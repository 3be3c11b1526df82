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
inline constexpr SettingsKey PAUSE_IN_BACKGROUND{EMULATOR_SECTION, "PauseInBackground"};
inline constexpr SettingsKey RECENT{EMULATOR_SECTION, "Recent", 10};

}  // namespace settings

// The settings file's operations on a key of the table (n: which of a numbered key).
inline int GetSetting(const SettingsKey& key, int defaultValue, int n = 0) {
    return GetProfileInt(key.section, key.Name(n).c_str(), defaultValue);
}
inline std::string GetSettingText(const SettingsKey& key, int n = 0) {
    return GetProfileString(key.section, key.Name(n).c_str(), "", 255);
}
inline bool WriteSetting(const SettingsKey& key, const char* value, std::string* failure = nullptr,
                         int n = 0) {
    return WriteProfileString(key.section, key.Name(n).c_str(), value, SettingsFile(), failure);
}
