#pragma once
#include <string>

// Emulator.ini in the current directory, or where the program put it at start (the user's
// folders, platform/run_folders.h), with the semantics of a Windows profile file: sections
// and keys match without regard to ASCII case, a missing file reads as empty, writing one key
// keeps every other line (comments included) and creates the file. A file that cannot be read
// (not a regular file, say a FIFO) reads as empty and is never rewritten.
constexpr const char* SETTINGS_FILE_NAME = "Emulator.ini";
const char* SettingsFile();
void SetSettingsFile(const std::string& path);
// The section of the keys the emulator added to the file's classic [Renderer] and [RomDirs].
constexpr const char* EMULATOR_SECTION = "Emulator";

int GetProfileInt(const char* section, const char* key, int defaultValue, const char* path = SettingsFile());
// At most maxChars characters of the value are returned.
std::string GetProfileString(const char* section, const char* key, const char* defaultValue,
                             size_t maxChars = 255, const char* path = SettingsFile());
// False when the file could not be written (the old one is kept); failure then says why. A
// null value removes the key, as the profile functions do.
bool WriteProfileString(const char* section, const char* key, const char* value,
                        const char* path = SettingsFile(), std::string* failure = nullptr);
// Why the file is there but cannot be read, or null when it can be read or is absent.
const char* ProfileFileProblem(const char* path = SettingsFile());
