/*
 * Builds the search list by appending in order of priority; duplicates and empty settings are kept
 * as they come, and the numbered settings run from 1 through the count.
 */
#include "session/rom_folders.h"

#include "platform/settings_keys.h"

std::vector<std::string> RomFolders(const std::string& settingsFile, const std::string& first,
                                    const std::string& extra) {
    std::vector<std::string> folders;
    if (!first.empty()) folders.push_back(first);
    folders.emplace_back("ROMS");
    for (int i = 1; i <= settings::ROM_DIR.count; ++i)
        folders.push_back(GetSettingText(settingsFile, settings::ROM_DIR, i));
    folders.push_back(extra);
    return folders;
}
