#include "session/state_undo.h"

#include <cstring>
#include <fstream>

#include "core/machine.h"

void StateUndo::Clear() {
    machineBefore = {};
    pictureBefore = {};
    filesBefore.clear();
}

void StateUndo::BeforeLoad(const Machine& machine, const void* picture, size_t pictureBytes) {
    machineBefore.resize(machine.SnapshotSize());
    if (!machineBefore.empty()) machine.SaveSnapshot(machineBefore.data());
    const auto* bytes = static_cast<const uint8_t*>(picture);
    pictureBefore.assign(bytes, bytes + (picture ? pictureBytes : 0));
}

bool StateUndo::UndoLoad(Machine& machine, void* picture) {
    if (machineBefore.empty()) return false;
    const bool loaded = machine.LoadSnapshot(machineBefore.data(), static_cast<uint32_t>(machineBefore.size()));
    if (loaded && picture) std::memcpy(picture, pictureBefore.data(), pictureBefore.size());
    machineBefore = {};
    pictureBefore = {};
    return loaded;
}

void StateUndo::BeforeSave(const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    filesBefore.clear();
    for (const std::string& path : paths) {
        FileBefore file;
        file.path = path;
        std::error_code error;
        if (fs::is_regular_file(path, error)) {
            // A file that cannot be read back whole (or one far larger than any state) is not
            // kept: that save then has no undo.
            const uintmax_t size = fs::file_size(path, error);
            if (error || size > MAX_FILE_BYTES) return filesBefore.clear();
            std::ifstream in(path, std::ios::binary);
            file.bytes.emplace(size);
            in.read(reinterpret_cast<char*>(file.bytes->data()), static_cast<std::streamsize>(size));
            if (!in) return filesBefore.clear();
            file.modified = fs::last_write_time(path, error);
        }
        filesBefore.push_back(std::move(file));
    }
}

bool StateUndo::UndoSave() {
    namespace fs = std::filesystem;
    if (filesBefore.empty()) return false;
    bool ok = true;
    for (const FileBefore& file : filesBefore) {
        std::error_code error;
        if (!file.bytes) {
            fs::remove(file.path, error);
            ok = ok && !error;
            continue;
        }
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes->data()), static_cast<std::streamsize>(file.bytes->size()));
        out.close();
        if (!out) {
            ok = false;
            continue;
        }
        fs::last_write_time(file.path, file.modified, error);
    }
    filesBefore.clear();
    return ok;
}
