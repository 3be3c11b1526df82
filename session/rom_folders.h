#pragma once
#include <string>
#include <vector>

// The ROM folders of a load, in the order they are searched: `first` (the folder a romset
// was dropped from; empty: none), "ROMS", the folders of Dir1..Dir9 of [RomDirs] in the
// settings file (an empty value stays in its place and is passed over), then `extra`
// (--rom-dir; empty: none).
std::vector<std::string> RomFolders(const std::string& settingsFile, const std::string& first,
                                    const std::string& extra);
