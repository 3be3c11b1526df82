#pragma once
#include <string>

// Emulator.ini in the current directory, with the semantics of a Windows profile file:
// sections and keys match without regard to ASCII case, a missing file reads as empty,
// writing one key keeps every other line (comments included) and creates the file.
constexpr const char* SETTINGS_FILE = "Emulator.ini";

int GetProfileInt(const char* section, const char* key, int defaultValue,
                  const char* path = SETTINGS_FILE);
// At most maxChars characters of the value are returned.
std::string GetProfileString(const char* section, const char* key, const char* defaultValue,
                             size_t maxChars = 255, const char* path = SETTINGS_FILE);
bool WriteProfileString(const char* section, const char* key, const char* value,
                        const char* path = SETTINGS_FILE);
