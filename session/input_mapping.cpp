#include "session/input_mapping.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/console.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "platform/directories.h"
#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "session/input_state.h"

bool RomSetFilePath(const InputState* state, const char* extension, char (&path)[256]) {
    if (!state || !state->romSet || !state->romSet->shortName) return false;
    int length =
        std::snprintf(path, sizeof path, "%s/%s.%s", MAPPING_FOLDER, state->romSet->shortName, extension);
    return length > 0 && length < static_cast<int>(sizeof path);
}

bool ReadInputMappingFile(const char* path, InputPortTable* table, uint8_t analogSelected[8],
                          Console& console) {
    if (!path || !table) return false;
    OpenResult result;
    std::FILE* file = OpenRegularStream(path, result);
    if (!file) {
        if (result != OpenResult::Missing) console.ReportReadFailure(path, OpenFailureReason(result));
        return false;
    }
    const size_t expected = 4 * table->entries.size() + 8;
    // The size decides before anything is read: a short or long file changes nothing.
    bool sized = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == static_cast<long>(expected) &&
                 std::fseek(file, 0, SEEK_SET) == 0;
    std::vector<uint8_t> bytes(expected);
    bool read = sized && std::fread(bytes.data(), 1, expected, file) == expected;
    std::fclose(file);
    if (!read) return false;
    const uint8_t* p = bytes.data();
    for (InputPort& entry : table->entries) {
        uint32_t code = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        entry.code = static_cast<int32_t>(code);
        p += 4;
    }
    for (int i = 0; i < 8; ++i) analogSelected[i] = p[i];
    return true;
}

bool WriteInputMappingFile(const char* path, const InputPortTable* table, const uint8_t analogSelected[8],
                           Console& console) {
    if (!path || !table) return false;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) CreateDirectory(folder.c_str());
    std::vector<uint8_t> bytes;
    bytes.reserve(4 * table->entries.size() + 8);
    for (const InputPort& entry : table->entries) {
        uint32_t code = static_cast<uint32_t>(entry.code);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(code >> shift));
    }
    bytes.insert(bytes.end(), analogSelected, analogSelected + 8);
    std::string failure;
    if (ReplaceFileContents(path, bytes.data(), bytes.size(), failure)) return true;
    console.ReportWriteFailure(path, failure.c_str());
    return false;
}

bool ReadInputMapping(InputState* state, Console& console) {
    char path[256];
    if (!RomSetFilePath(state, "input", path)) return false;
    return ReadInputMappingFile(path, state->portTable, state->analogSelected, console);
}

bool WriteInputMapping(InputState* state, Console& console) {
    char path[256];
    if (!RomSetFilePath(state, "input", path)) return false;
    return WriteInputMappingFile(path, state->portTable, state->analogSelected, console);
}
