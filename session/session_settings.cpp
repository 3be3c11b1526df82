#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "core/console.h"
#include "core/rom_set.h"
#include "platform/directories.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "session/frontend.h"
#include "session/input_mapping.h"
#include "session/session.h"

void Session::ReadSettings(bool headless) {
    // Something there that cannot be read (a FIFO would block) reads as no settings at all.
    if (const char* problem = ProfileFileProblem(settingsFile.c_str()))
        ReportReadFailure(settingsFile.c_str(), problem);
    // Kept as read: a value outside 0-3 means the screen's own size.
    fullMode = GetSetting(settingsFile, settings::FULL_MODE, FULL_MODE_SCREEN);
    soundEnabled = GetSetting(settingsFile, settings::SOUND, 1) != 0;
    // The skip table has rows 0..9 only; anything else from the file reads as the default.
    const int frameskip = GetSetting(settingsFile, settings::FRAMESKIP, -1);
    pacing.frameskip = frameskip >= -1 && frameskip <= 9 ? frameskip : -1;
    play.Read(settingsFile, headless);
    playAsRead = play;
}

bool Session::SaveSettings() {
    const bool written = WriteSettings();
    stateFile.Release();
    if (!written) exitCode = 1;
    return written;
}

bool Session::WriteSettings() {
    // While a romset's own settings are in force, the global ones are those put aside.
    PlaySettings global = play;
    int32_t frameskip = pacing.frameskip;
    if (globalWhileOwn) ApplyGameSettings(*globalWhileOwn, global, frameskip);
    char fullModeText[32], frameskipText[32];
    std::snprintf(fullModeText, sizeof fullModeText, "%d", fullMode);
    std::snprintf(frameskipText, sizeof frameskipText, "%d", frameskip);
    std::string failure;
    const bool written = WriteSetting(settingsFile, settings::FULL_MODE, fullModeText, &failure) &&
                         WriteSetting(settingsFile, settings::SOUND, soundEnabled ? "1" : "0", &failure) &&
                         WriteSetting(settingsFile, settings::FRAMESKIP, frameskipText, &failure) &&
                         global.WriteChanged(settingsFile, playAsRead, &failure);
    if (!written) {
        ReportWriteFailure(settingsFile.c_str(), failure.c_str());
        return false;
    }
    playAsRead = global;  // what the file holds now
    return true;
}

// The romset's own settings (CFG/<romset>.ini, the keys of Emulator.ini that it may keep).
std::string Session::OwnSettingsPath() const {
    return romSet ? std::string(MAPPING_FOLDER) + "/" + romSet->shortName + ".ini" : std::string();
}

Session::GameSettings Session::CurrentGameSettings() const {
    return {pacing.frameskip, play.fastForwardLimit, play.rewindEnabled, play.rewindMegabytes};
}

void Session::ApplyGameSettings(const GameSettings& values, PlaySettings& to, int32_t& frameskip) {
    frameskip = values.frameskip;
    to.fastForwardLimit = values.fastForwardLimit;
    to.rewindEnabled = values.rewindEnabled;
    to.rewindMegabytes = values.rewindMegabytes;
}

// At a load: the romset's own settings, when it has them, over the global ones (each key it
// lacks, or holds out of range, keeps the global value).
void Session::ReadOwnSettings() {
    const std::string path = OwnSettingsPath();
    if (path.empty() || !std::filesystem::is_regular_file(path)) return;
    globalWhileOwn = CurrentGameSettings();
    GameSettings own = *globalWhileOwn;
    auto read = [&](const SettingsKey& key, int value, int low, int high) {
        const int read = GetProfileInt(key.section, key.name, value, path.c_str());
        return read < low || read > high ? value : read;
    };
    own.frameskip = read(settings::FRAMESKIP, own.frameskip, -1, 9);
    const int limit = read(settings::FAST_FORWARD_LIMIT, own.fastForwardLimit, 0, 8);
    if (std::find(std::begin(FAST_FORWARD_LIMITS), std::end(FAST_FORWARD_LIMITS), limit) !=
        std::end(FAST_FORWARD_LIMITS))
        own.fastForwardLimit = limit;
    own.rewindEnabled = read(settings::REWIND, own.rewindEnabled, 0, 1) != 0;
    own.rewindMegabytes =
        read(settings::REWIND_MEMORY, own.rewindMegabytes, REWIND_MEGABYTES_MIN, REWIND_MEGABYTES_MAX);
    ApplyGameSettings(own, play, pacing.frameskip);
    frontend.OwnSettingsChanged(path);
}

bool Session::WriteOwnSettings() {
    if (!globalWhileOwn) return true;
    const std::string path = OwnSettingsPath();
    const GameSettings own = CurrentGameSettings();
    CreateDirectory(MAPPING_FOLDER);
    std::string failure;
    auto write = [&](const SettingsKey& key, int value) {
        return WriteProfileString(key.section, key.name, std::to_string(value).c_str(), path.c_str(),
                                  &failure);
    };
    const bool written = write(settings::FRAMESKIP, own.frameskip) &&
                         write(settings::FAST_FORWARD_LIMIT, own.fastForwardLimit) &&
                         write(settings::REWIND, own.rewindEnabled) &&
                         write(settings::REWIND_MEMORY, own.rewindMegabytes);
    if (!written) ReportWriteFailure(path.c_str(), failure.c_str());
    return written;
}

// The global values back in force (the own ones already written).
void Session::LeaveOwnSettings() {
    if (!globalWhileOwn) return;
    ApplyGameSettings(*globalWhileOwn, play, pacing.frameskip);
    globalWhileOwn.reset();
    frontend.OwnSettingsChanged({});
}

void Session::SetOwnSettings(bool on) {
    if (on == OwnSettings() || !romSet || !machine) return;
    if (on) {
        // The values in force become the romset's own, from the global ones.
        globalWhileOwn = CurrentGameSettings();
        frontend.OwnSettingsChanged(OwnSettingsPath());
        WriteOwnSettings();
        return;
    }
    std::remove(OwnSettingsPath().c_str());
    LeaveOwnSettings();
    ApplyPlaySettings();
}
