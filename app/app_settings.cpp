#include "app/app_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/machine.h"
#include "core/rom_set.h"
#include "platform/settings.h"

namespace {

constexpr const char* ASPECT_KEEP = "4:3";
constexpr const char* ASPECT_STRETCH = "stretch";
constexpr const char* FILTER_SHARP = "sharp";
constexpr const char* FILTER_SMOOTH = "smooth";

std::string Text(const char* key) { return GetProfileString(AppSettings::SECTION, key, "", 255); }

// A whole decimal number, or nothing.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 7) return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(n);
    return true;
}

void WriteInt(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WriteProfileString(AppSettings::SECTION, key, text);
}

}  // namespace

void AppSettings::Read() {
    const int scale = GetProfileInt(SECTION, "WindowScale", 0);
    windowScale = scale >= 1 && scale <= MAX_SCALE ? scale : 0;
    int x = 0, y = 0;
    hasPosition = ParseInt(Text("WindowX"), x) && ParseInt(Text("WindowY"), y);
    position = hasPosition ? QPoint(x, y) : QPoint();
    picture.stretch = NamesEqual(Text("Aspect").c_str(), ASPECT_STRETCH);
    picture.integerScale = GetProfileInt(SECTION, "IntegerScaling", 0) == 1;
    picture.smooth = NamesEqual(Text("Filter").c_str(), FILTER_SMOOTH);
    pauseInBackground = GetProfileInt(SECTION, "PauseInBackground", 0) == 1;
    recent.clear();
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Recent%d", i);
        // Only registered romsets, by their registered spelling, each once.
        const RomSet* set = FindRomSet(Text(key).c_str());
        if (set && std::find(recent.begin(), recent.end(), set->shortName) == recent.end())
            recent.push_back(set->shortName);
    }
}

void AppSettings::Write() const {
    if (windowScale != 0) WriteInt("WindowScale", windowScale);
    if (hasPosition) {
        WriteInt("WindowX", position.x());
        WriteInt("WindowY", position.y());
    }
    WriteProfileString(SECTION, "Aspect", picture.stretch ? ASPECT_STRETCH : ASPECT_KEEP);
    WriteInt("IntegerScaling", picture.integerScale ? 1 : 0);
    WriteProfileString(SECTION, "Filter", picture.smooth ? FILTER_SMOOTH : FILTER_SHARP);
    WriteInt("PauseInBackground", pauseInBackground ? 1 : 0);
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Recent%d", i);
        const size_t index = static_cast<size_t>(i - 1);
        // Past the list's end a key is written only to empty one the file has.
        if (index < recent.size())
            WriteProfileString(SECTION, key, recent[index].c_str());
        else if (!Text(key).empty())
            WriteProfileString(SECTION, key, "");
    }
}

void AppSettings::AddRecent(const char* shortName) {
    if (!shortName || !*shortName) return;
    recent.erase(std::remove(recent.begin(), recent.end(), shortName), recent.end());
    recent.insert(recent.begin(), shortName);
    if (recent.size() > RECENT_COUNT) recent.resize(RECENT_COUNT);
}
