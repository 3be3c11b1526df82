#pragma once
#include <cstdint>
#include <span>
#include <string>

struct SettingsKey;

// The settings of fast-forward, rewind, screenshots and volume, kept in Emulator.ini in the
// emulator's own section, [Emulator] (EMULATOR_SECTION), beside the window's keys:
//   FastForwardKey, RewindKey, ScreenshotKey   DirectInput key codes in decimal, 0 for none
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
    uint8_t fastForwardKey;
    uint8_t rewindKey;
    uint8_t screenshotKey;
    int32_t fastForwardLimit;
    bool rewindEnabled;
    int32_t rewindMegabytes;
    int32_t volume;
    int32_t audioLatency;
    int32_t runAhead;

    PlaySettings();
    void Read(bool headless);
    // Writes every value that differs from `before` (what Read gave); false when the file
    // could not be written, with `failure` (when given) saying why.
    bool WriteChanged(const PlaySettings& before, std::string* failure = nullptr) const;
};

constexpr int32_t AUDIO_LATENCY_MIN = 1;
constexpr int32_t AUDIO_LATENCY_MAX = 4;
constexpr int32_t AUDIO_LATENCY_DEFAULT = 2;
constexpr int32_t RUN_AHEAD_MAX = 2;
constexpr int32_t REWIND_MEGABYTES_MIN = 64;
constexpr int32_t REWIND_MEGABYTES_MAX = 4096;
// The speed limits fast-forward offers, 0 being none.
constexpr int32_t FAST_FORWARD_LIMITS[] = {2, 3, 4, 8, 0};

// One of the emulator's own keys of PlaySettings: its name as the Controls dialog shows it,
// its key in the settings file and its default.
struct PlayHotkey {
    const char* name;
    const SettingsKey& settingsKey;
    uint8_t PlaySettings::*key;
    uint8_t defaultKey;
};
std::span<const PlayHotkey> PlayHotkeys();
