#pragma once
#include <string>

// A settings file (Emulator.ini in the current directory unless a path is given; a session
// keeps the one its program chose at start, platform/run_folders.h), with the semantics of a
// Windows profile file: sections and keys match without regard to ASCII case, a missing file
// reads as empty, writing one key keeps every other line (comments included) and creates the
// file. A file that cannot be read (not a regular file, say a FIFO) reads as empty and is
// never rewritten.
constexpr const char* SETTINGS_FILE_NAME = "Emulator.ini";
// The section of the keys the emulator added to the file's classic [Renderer] and [RomDirs].
constexpr const char* EMULATOR_SECTION = "Emulator";

int GetProfileInt(const char* section, const char* key, int defaultValue,
                  const char* path = SETTINGS_FILE_NAME);
// At most maxChars characters of the value are returned.
std::string GetProfileString(const char* section, const char* key, const char* defaultValue,
                             size_t maxChars = 255, const char* path = SETTINGS_FILE_NAME);
// False when the file could not be written (the old one is kept); failure then says why. A
// null value removes the key, as the profile functions do.
bool WriteProfileString(const char* section, const char* key, const char* value,
                        const char* path = SETTINGS_FILE_NAME, std::string* failure = nullptr);
// Why the file is there but cannot be read, or null when it can be read or is absent.
const char* ProfileFileProblem(const char* path = SETTINGS_FILE_NAME);
