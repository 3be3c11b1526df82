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

// The Filter key's values, by PictureFilter.
constexpr const char* FILTER_NAMES[] = {"sharp", "smooth", "scanlines", "crt"};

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

bool WriteInt(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteProfileString(AppSettings::SECTION, key, text);
}

std::string RecentKey(int i) { return "Recent" + std::to_string(i); }

}  // namespace

void AppSettings::Read() {
    const int scale = GetProfileInt(SECTION, "WindowScale", 0);
    windowScale = scale >= 1 && scale <= MAX_SCALE ? scale : 0;
    int x = 0, y = 0;
    hasPosition = ParseInt(Text("WindowX"), x) && ParseInt(Text("WindowY"), y);
    position = hasPosition ? QPoint(x, y) : QPoint();
    picture.stretch = NamesEqual(Text("Aspect").c_str(), ASPECT_STRETCH);
    picture.integerScale = GetProfileInt(SECTION, "IntegerScaling", 0) == 1;
    picture.filter = PictureFilter::Sharp;
    const std::string filter = Text("Filter");
    for (size_t i = 0; i < std::size(FILTER_NAMES); ++i)
        if (NamesEqual(filter.c_str(), FILTER_NAMES[i])) picture.filter = static_cast<PictureFilter>(i);
    picture.bloom = GetProfileInt(SECTION, "CrtBloom", 1) != 0;
    pauseInBackground = GetProfileInt(SECTION, "PauseInBackground", 0) == 1;
    resume = GetProfileInt(SECTION, "Resume", 0) == 1;
    recent.clear();
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        // Only registered romsets, by their registered spelling, each once.
        const RomSet* set = FindRomSet(Text(RecentKey(i).c_str()).c_str());
        if (set && std::find(recent.begin(), recent.end(), set->shortName) == recent.end())
            recent.push_back(set->shortName);
    }
    asRead = *this;
}

bool AppSettings::Write() {
    const bool all = !asRead;
    const WindowSettingsValues was = asRead.value_or(WindowSettingsValues{});
    bool ok = true;
    auto write = [&](bool changed, const char* key, const char* text) {
        if (ok && (changed || all)) ok = WriteProfileString(SECTION, key, text);
    };
    auto writeInt = [&](bool changed, const char* key, int value) {
        if (ok && (changed || all)) ok = WriteInt(key, value);
    };
    if (windowScale != 0) writeInt(windowScale != was.windowScale, "WindowScale", windowScale);
    if (hasPosition) {
        const bool moved = !was.hasPosition || position != was.position;
        writeInt(moved, "WindowX", position.x());
        writeInt(moved, "WindowY", position.y());
    }
    write(picture.stretch != was.picture.stretch, "Aspect", picture.stretch ? ASPECT_STRETCH : ASPECT_KEEP);
    writeInt(picture.integerScale != was.picture.integerScale, "IntegerScaling",
             picture.integerScale ? 1 : 0);
    write(picture.filter != was.picture.filter, "Filter", FILTER_NAMES[static_cast<int>(picture.filter)]);
    writeInt(picture.bloom != was.picture.bloom, "CrtBloom", picture.bloom ? 1 : 0);
    writeInt(pauseInBackground != was.pauseInBackground, "PauseInBackground", pauseInBackground ? 1 : 0);
    writeInt(resume != was.resume, "Resume", resume ? 1 : 0);
    if (recent != was.recent || all) {
        for (int i = 1; i <= RECENT_COUNT; ++i) {
            const size_t index = static_cast<size_t>(i - 1);
            // Past the list's end the key goes, if the file has it.
            write(true, RecentKey(i).c_str(), index < recent.size() ? recent[index].c_str() : nullptr);
        }
    }
    if (ok) asRead = *this;
    return ok;
}

void AppSettings::AddRecent(const char* shortName) {
    if (!shortName || !*shortName) return;
    recent.erase(std::remove(recent.begin(), recent.end(), shortName), recent.end());
    recent.insert(recent.begin(), shortName);
    if (recent.size() > RECENT_COUNT) recent.resize(RECENT_COUNT);
}
