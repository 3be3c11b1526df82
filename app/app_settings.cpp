#include "app/app_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/machine.h"
#include "core/rom_set.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"

namespace {

constexpr const char* ASPECT_KEEP = "4:3";
constexpr const char* ASPECT_STRETCH = "stretch";
constexpr const char* FILTER_SHARP = "sharp";
constexpr const char* FILTER_SMOOTH = "smooth";

// A whole decimal number, or nothing.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 7) return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(n);
    return true;
}

void WriteInt(const SettingsKey& key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WriteSetting(key, text);
}

}  // namespace

void AppSettings::Read() {
    const int scale = GetSetting(settings::WINDOW_SCALE, 0);
    windowScale = scale >= 1 && scale <= MAX_SCALE ? scale : 0;
    int x = 0, y = 0;
    hasPosition =
        ParseInt(GetSettingText(settings::WINDOW_X), x) && ParseInt(GetSettingText(settings::WINDOW_Y), y);
    position = hasPosition ? QPoint(x, y) : QPoint();
    picture.stretch = NamesEqual(GetSettingText(settings::ASPECT).c_str(), ASPECT_STRETCH);
    picture.integerScale = GetSetting(settings::INTEGER_SCALING, 0) == 1;
    picture.smooth = NamesEqual(GetSettingText(settings::FILTER).c_str(), FILTER_SMOOTH);
    pauseInBackground = GetSetting(settings::PAUSE_IN_BACKGROUND, 0) == 1;
    recent.clear();
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        // Only registered romsets, by their registered spelling, each once.
        const RomSet* set = FindRomSet(GetSettingText(settings::RECENT, i).c_str());
        if (set && std::find(recent.begin(), recent.end(), set->shortName) == recent.end())
            recent.push_back(set->shortName);
    }
}

void AppSettings::Write() const {
    if (windowScale != 0) WriteInt(settings::WINDOW_SCALE, windowScale);
    if (hasPosition) {
        WriteInt(settings::WINDOW_X, position.x());
        WriteInt(settings::WINDOW_Y, position.y());
    }
    WriteSetting(settings::ASPECT, picture.stretch ? ASPECT_STRETCH : ASPECT_KEEP);
    WriteInt(settings::INTEGER_SCALING, picture.integerScale ? 1 : 0);
    WriteSetting(settings::FILTER, picture.smooth ? FILTER_SMOOTH : FILTER_SHARP);
    WriteInt(settings::PAUSE_IN_BACKGROUND, pauseInBackground ? 1 : 0);
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        const size_t index = static_cast<size_t>(i - 1);
        // Past the list's end a key is written only to empty one the file has.
        if (index < recent.size())
            WriteSetting(settings::RECENT, recent[index].c_str(), nullptr, i);
        else if (!GetSettingText(settings::RECENT, i).empty())
            WriteSetting(settings::RECENT, "", nullptr, i);
    }
}

void AppSettings::AddRecent(const char* shortName) {
    if (!shortName || !*shortName) return;
    recent.erase(std::remove(recent.begin(), recent.end(), shortName), recent.end());
    recent.insert(recent.begin(), shortName);
    if (recent.size() > RECENT_COUNT) recent.resize(RECENT_COUNT);
}
