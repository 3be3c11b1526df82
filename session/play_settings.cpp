#include "session/play_settings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/key_codes.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"

namespace {

const PlayHotkey kHotkeys[] = {
    {"Fast forward (hold)", settings::FAST_FORWARD_KEY, &PlaySettings::fastForwardKey, DIK_TAB},
    {"Rewind (hold)", settings::REWIND_KEY, &PlaySettings::rewindKey, DIK_GRAVE},
    {"Screenshot", settings::SCREENSHOT_KEY, &PlaySettings::screenshotKey, DIK_F12},
};

constexpr int32_t DEFAULT_FAST_FORWARD_LIMIT = 4;
constexpr int32_t DEFAULT_REWIND_MEGABYTES = 256;

int ReadInt(const SettingsKey& key, int defaultValue, int low, int high) {
    const int value = GetSetting(key, defaultValue);
    return value < low || value > high ? defaultValue : value;
}

bool WriteInt(const SettingsKey& key, int value, std::string* failure) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteSetting(key, text, failure);
}

}  // namespace

std::span<const PlayHotkey> PlayHotkeys() { return kHotkeys; }

PlaySettings::PlaySettings()
    : fastForwardLimit(DEFAULT_FAST_FORWARD_LIMIT),
      rewindEnabled(true),
      rewindMegabytes(DEFAULT_REWIND_MEGABYTES),
      volume(100),
      audioLatency(AUDIO_LATENCY_DEFAULT),
      runAhead(0) {
    for (const PlayHotkey& hotkey : kHotkeys) this->*hotkey.key = hotkey.defaultKey;
}

void PlaySettings::Read(bool headless) {
    for (const PlayHotkey& hotkey : kHotkeys)
        this->*hotkey.key = static_cast<uint8_t>(ReadInt(hotkey.settingsKey, hotkey.defaultKey, 0, 255));
    fastForwardLimit = GetSetting(settings::FAST_FORWARD_LIMIT, DEFAULT_FAST_FORWARD_LIMIT);
    if (std::find(std::begin(FAST_FORWARD_LIMITS), std::end(FAST_FORWARD_LIMITS), fastForwardLimit) ==
        std::end(FAST_FORWARD_LIMITS))
        fastForwardLimit = DEFAULT_FAST_FORWARD_LIMIT;
    rewindEnabled = ReadInt(settings::REWIND, headless ? 0 : 1, 0, 1) != 0;
    rewindMegabytes = ReadInt(settings::REWIND_MEMORY, DEFAULT_REWIND_MEGABYTES, REWIND_MEGABYTES_MIN,
                              REWIND_MEGABYTES_MAX);
    volume = ReadInt(settings::VOLUME, 100, 0, 100);
    runAhead = ReadInt(settings::RUN_AHEAD, 0, 0, RUN_AHEAD_MAX);
    audioLatency =
        ReadInt(settings::AUDIO_LATENCY, AUDIO_LATENCY_DEFAULT, AUDIO_LATENCY_MIN, AUDIO_LATENCY_MAX);
}

bool PlaySettings::WriteChanged(const PlaySettings& before, std::string* failure) const {
    bool ok = true;
    auto write = [&](const SettingsKey& key, int value, int old) {
        if (ok && value != old) ok = WriteInt(key, value, failure);
    };
    for (const PlayHotkey& hotkey : kHotkeys)
        write(hotkey.settingsKey, this->*hotkey.key, before.*hotkey.key);
    write(settings::FAST_FORWARD_LIMIT, fastForwardLimit, before.fastForwardLimit);
    write(settings::REWIND, rewindEnabled, before.rewindEnabled);
    write(settings::REWIND_MEMORY, rewindMegabytes, before.rewindMegabytes);
    write(settings::VOLUME, volume, before.volume);
    write(settings::AUDIO_LATENCY, audioLatency, before.audioLatency);
    write(settings::RUN_AHEAD, runAhead, before.runAhead);
    return ok;
}
