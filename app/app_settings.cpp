/*
 * Turns the settings file's text into checked values and writes changed values back. Read fills
 * the inherited fields and then copies them into asRead, the snapshot that Write compares each
 * field with. Read therefore has to come before the first Write, or Write takes the file as
 * unknown and writes every set value. A successful Write renews the snapshot. ReadPicture and
 * WritePicture are static and work without a snapshot, so they suit any settings file.
 */
#include "app/app_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/machine.h"
#include "core/rom_set.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"

namespace {

constexpr const char* ASPECT_KEEP = "4:3";
constexpr const char* ASPECT_STRETCH = "stretch";

// The Filter key's values, by PictureFilter.
constexpr const char* FILTER_NAMES[] = {"sharp", "smooth", "scanlines", "crt"};

// A whole decimal number, or nothing.
bool ParseInt(const std::string& text, int& value) {
    // Seven characters at most keep the number far inside int's range, so strtol cannot overflow.
    // A sign counts as a character: "-120" passes, as a window left of the main screen needs.
    if (text.empty() || text.size() > 7) return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Text after the digits fails the whole value: "12a" stops at 'a'. Where strtol finds no
    // number, as in "-", end stays at the start and fails here too.
    if (*end != '\0') return false;
    value = static_cast<int>(n);
    return true;
}

}  // namespace

PictureSettings AppSettings::ReadPicture(const char* path, const PictureSettings& defaults) {
    auto text = [path](const SettingsKey& key) {
        return GetProfileString(key.section, key.name, "", 255, path);
    };
    auto number = [path](const SettingsKey& key, int value) {
        return GetProfileInt(key.section, key.name, value, path);
    };
    // Starting from the defaults lets an absent Aspect or Filter key, which reads as empty text,
    // leave its field alone.
    PictureSettings picture = defaults;
    const std::string aspect = text(settings::ASPECT);
    if (!aspect.empty()) picture.stretch = NamesEqual(aspect.c_str(), ASPECT_STRETCH);
    picture.integerScale = number(settings::INTEGER_SCALING, defaults.integerScale) == 1;
    const std::string filter = text(settings::FILTER);
    if (!filter.empty()) picture.filter = PictureFilter::Sharp;
    // The index of the matching name becomes the enum value, "crt" at index 3 giving PictureFilter
    // 3, so FILTER_NAMES must keep the enum's order.
    for (size_t i = 0; i < std::size(FILTER_NAMES); ++i)
        if (NamesEqual(filter.c_str(), FILTER_NAMES[i])) picture.filter = static_cast<PictureFilter>(i);
    picture.bloom = number(settings::CRT_BLOOM, defaults.bloom) != 0;
    return picture;
}

bool AppSettings::WritePicture(const char* path, const PictureSettings& picture) {
    auto write = [path](const SettingsKey& key, const char* value) {
        return WriteProfileString(key.section, key.name, value, path);
    };
    // The && chain stops at the first failed write; keys written before it stay in the file.
    return write(settings::ASPECT, picture.stretch ? ASPECT_STRETCH : ASPECT_KEEP) &&
           write(settings::INTEGER_SCALING, picture.integerScale ? "1" : "0") &&
           write(settings::FILTER, FILTER_NAMES[static_cast<int>(picture.filter)]) &&
           write(settings::CRT_BLOOM, picture.bloom ? "1" : "0");
}

void AppSettings::Read(const std::string& file) {
    const int scale = GetSetting(file, settings::WINDOW_SCALE, 0);
    // A scale outside 1..MAX_SCALE, such as 5, counts as not chosen.
    windowScale = scale >= 1 && scale <= MAX_SCALE ? scale : 0;
    int x = 0, y = 0;
    // Both coordinates must parse; one alone is dropped.
    hasPosition = ParseInt(GetSettingText(file, settings::WINDOW_X), x) &&
                  ParseInt(GetSettingText(file, settings::WINDOW_Y), y);
    position = hasPosition ? QPoint(x, y) : QPoint();
    picture = ReadPicture(file.c_str(), PictureSettings{});
    pauseInBackground = GetSetting(file, settings::PAUSE_IN_BACKGROUND, 0) == 1;
    resume = GetSetting(file, settings::RESUME, 0) == 1;
    recent.clear();
    for (int i = 1; i <= RECENT_COUNT; ++i) {
        // Only registered romsets, by their registered spelling, each once.
        const RomSet* set = FindRomSet(GetSettingText(file, settings::RECENT, i).c_str());
        if (set && std::find(recent.begin(), recent.end(), set->shortName) == recent.end())
            recent.push_back(set->shortName);
    }
    // Only the WindowSettingsValues part is copied. It is taken after the checks, so a value
    // corrected in reading does not count as a change to write back.
    asRead = *this;
}

bool AppSettings::Write(const std::string& file) {
    const bool all = !asRead;
    const WindowSettingsValues was = asRead.value_or(WindowSettingsValues{});
    bool ok = true;
    auto write = [&](bool changed, const SettingsKey& key, const char* text, int n = 0) {
        // Once a write fails, ok stays false and the remaining calls do nothing.
        if (ok && (changed || all)) ok = WriteSetting(file, key, text, nullptr, n);
    };
    auto writeInt = [&](bool changed, const SettingsKey& key, int value) {
        write(changed, key, std::to_string(value).c_str());
    };
    if (windowScale != 0) writeInt(windowScale != was.windowScale, settings::WINDOW_SCALE, windowScale);
    if (hasPosition) {
        // The flag is compared as well because an unset position is (0, 0): a window really placed
        // there would otherwise look unmoved.
        const bool moved = !was.hasPosition || position != was.position;
        writeInt(moved, settings::WINDOW_X, position.x());
        writeInt(moved, settings::WINDOW_Y, position.y());
    }
    write(picture.stretch != was.picture.stretch, settings::ASPECT,
          picture.stretch ? ASPECT_STRETCH : ASPECT_KEEP);
    writeInt(picture.integerScale != was.picture.integerScale, settings::INTEGER_SCALING,
             picture.integerScale);
    write(picture.filter != was.picture.filter, settings::FILTER,
          FILTER_NAMES[static_cast<int>(picture.filter)]);
    writeInt(picture.bloom != was.picture.bloom, settings::CRT_BLOOM, picture.bloom);
    writeInt(pauseInBackground != was.pauseInBackground, settings::PAUSE_IN_BACKGROUND, pauseInBackground);
    writeInt(resume != was.resume, settings::RESUME, resume);
    // One new name shifts the numbers of the others, so any change rewrites all the slots.
    if (recent != was.recent || all) {
        for (int i = 1; i <= RECENT_COUNT; ++i) {
            const size_t index = static_cast<size_t>(i - 1);
            // Past the list's end the key goes, if the file has it.
            write(true, settings::RECENT, index < recent.size() ? recent[index].c_str() : nullptr, i);
        }
    }
    // After a failure the old snapshot stays, so the next Write tries every changed key again.
    if (ok) asRead = *this;
    return ok;
}

void AppSettings::AddRecent(const char* shortName) {
    if (!shortName || !*shortName) return;
    // Adding c to a, b, c first leaves a, b, then gives c, a, b. shortName must not point into
    // this list's own strings, which are moved and erased before it is inserted.
    recent.erase(std::remove(recent.begin(), recent.end(), shortName), recent.end());
    recent.insert(recent.begin(), shortName);
    if (recent.size() > RECENT_COUNT) recent.resize(RECENT_COUNT);
}
