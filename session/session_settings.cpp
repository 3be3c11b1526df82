#include <algorithm>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "session/session.h"

void Session::ReadSettings(bool headless) {
    // Something there that cannot be read (a FIFO would block) reads as no settings at all.
    if (const char* problem = ProfileFileProblem()) ReportReadFailure(SettingsFile(), problem);
    // Kept as read: a value outside 0-3 means the screen's own size.
    fullMode = GetSetting(settings::FULL_MODE, FULL_MODE_SCREEN);
    soundEnabled = GetSetting(settings::SOUND, 1) != 0;
    // The skip table has rows 0..9 only; anything else from the file reads as the default.
    const int frameskip = GetSetting(settings::FRAMESKIP, -1);
    pacing.frameskip = frameskip >= -1 && frameskip <= 9 ? frameskip : -1;
    play.Read(headless);
    playAsRead = play;
}

bool Session::SaveSettings() {
    const bool written = WriteSettings();
    stateFile.Release();
    if (!written) exitCode = 1;
    return written;
}

bool Session::WriteSettings() {
    char fullModeText[32], frameskipText[32];
    std::snprintf(fullModeText, sizeof fullModeText, "%d", fullMode);
    std::snprintf(frameskipText, sizeof frameskipText, "%d", pacing.frameskip);
    std::string failure;
    const bool written = WriteSetting(settings::FULL_MODE, fullModeText, &failure) &&
                         WriteSetting(settings::SOUND, soundEnabled ? "1" : "0", &failure) &&
                         WriteSetting(settings::FRAMESKIP, frameskipText, &failure) &&
                         play.WriteChanged(playAsRead, &failure);
    if (!written) {
        ReportWriteFailure(SettingsFile(), failure.c_str());
        return false;
    }
    playAsRead = play;  // what the file holds now
    return true;
}
