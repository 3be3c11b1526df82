// Arbitrary bytes as Emulator.ini, read and rewritten: reading never fails or reads outside
// the file, and writing one key makes that key read back as written while every other
// setting reads as before.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/settings.h"

namespace {

struct Setting {
    const char* section;
    const char* key;
};

const Setting SETTINGS[] = {{"Renderer", "FullMode"}, {"Renderer", "Sound"}, {"RomDirs", "Dir1"},
                            {"RomDirs", "Dir2"},      {"RomDirs", "Dir9"},   {"renderer", "FRAMESKIP"}};

std::vector<std::string> ReadAll() {
    std::vector<std::string> values;
    for (const Setting& s : SETTINGS) {
        values.push_back(GetProfileString(s.section, s.key, "(none)", 255));
        values.push_back(std::to_string(GetProfileInt(s.section, s.key, -7)));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    fuzz::WriteBytes(SETTINGS_FILE_NAME, data, size);
    std::vector<std::string> before = ReadAll();
    if (!WriteProfileString("Renderer", "Frameskip", "7")) abort();
    if (GetProfileInt("Renderer", "Frameskip", -2) != 7) abort();
    std::vector<std::string> after = ReadAll();
    // The last setting is the key written, in other letter case.
    for (size_t i = 0; i + 2 < before.size(); ++i)
        if (before[i] != after[i]) abort();
    return 0;
}
