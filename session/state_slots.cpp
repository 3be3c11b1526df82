/*
 * Finds what each save slot of a romset holds by asking the file system afresh on every call, so
 * the list follows files changed elsewhere. The picture's existence is not checked here.
 */
#include "session/state_slots.h"

#include <chrono>
#include <filesystem>

#include "core/state_file.h"

std::string StatePicturePath(const std::string& statePath) {
    return std::filesystem::path(statePath).replace_extension(".png").string();
}

std::vector<StateSlotInfo> ListStateSlots(const std::string& romSetShortName) {
    namespace fs = std::filesystem;
    std::vector<StateSlotInfo> slots;
    for (int slot = 0; slot < STATE_SLOT_COUNT; ++slot) {
        char path[256];
        if (!StateFilePath(romSetShortName, slot, path)) return {};
        StateSlotInfo info;
        info.slot = slot;
        info.statePath = path;
        info.picturePath = StatePicturePath(path);
        std::error_code error;
        // The error_code overloads keep a missing file from throwing; it leaves saved false and
        // savedAt 0. A directory has a time too, hence the second test.
        const fs::file_time_type modified = fs::last_write_time(path, error);
        if (!error && fs::is_regular_file(path, error)) {
            info.saved = true;
            info.savedAt = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(modified));
        }
        slots.push_back(info);
    }
    return slots;
}
