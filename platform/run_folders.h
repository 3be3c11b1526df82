#pragma once
#include <string>

#include "platform/settings.h"

// Where a program keeps its settings file and its folders (ROMS/, STATES/, NVDATA/, CFG/,
// SCREENSHOTS/). Portable: Emulator.ini and the folders in the current folder, as the emulator
// always kept them. Otherwise the user's own: $XDG_CONFIG_HOME/velkor/Emulator.ini and the
// folders in $XDG_DATA_HOME/velkor/ (~/.config and ~/.local/share where those are unset or
// not absolute).
struct RunFolders {
    bool portable = true;
    std::string settingsFile = SETTINGS_FILE_NAME;
    std::string dataFolder = ".";
};

// Portable when asked for (--portable), when the program runs from a build tree (a
// CMakeCache.txt beside the executable) or when the current folder holds an Emulator.ini;
// otherwise the user's folders, the settings' and data folders and ROMS/ in it made when
// missing. When those cannot be made, `problem` says why and the run is portable.
RunFolders ChooseRunFolders(bool portableAsked, const std::string& executableFolder, std::string& problem);

// The folder that holds the running program's executable; empty when it cannot be told.
std::string ExecutableFolder();
