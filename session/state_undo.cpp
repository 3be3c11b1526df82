/*
 * Holds one step of undo for state loads and one for state saves. Each side works in two stages:
 * the Before call fills a candidate, and the After call swaps it in as the undo if the operation
 * succeeded, then empties the candidate. The calls therefore come in pairs around the operation,
 * with its outcome passed to the second. An undo spends what was kept, even when putting it back
 * fails.
 */
#include "session/state_undo.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/machine.h"
#include "platform/regular_file.h"
#include "platform/replacement_file.h"

void StateUndo::Clear() {
    machineBefore = machineCandidate = {};
    pictureBefore = pictureCandidate = {};
    filesBefore.clear();
    filesCandidate.clear();
}

void StateUndo::BeforeLoad(const Machine& machine, const void* picture, size_t pictureBytes) {
    machineCandidate.resize(machine.SnapshotSize());
    if (!machineCandidate.empty()) machine.SaveSnapshot(machineCandidate.data());
    const auto* bytes = static_cast<const uint8_t*>(picture);
    // A null picture counts as zero bytes, whatever size is passed.
    pictureCandidate.assign(bytes, bytes + (picture ? pictureBytes : 0));
}

void StateUndo::AfterLoad(bool loaded) {
    if (loaded) {
        machineBefore.swap(machineCandidate);
        pictureBefore.swap(pictureCandidate);
    }
    machineCandidate = {};
    pictureCandidate = {};
}

bool StateUndo::UndoLoad(Machine& machine, void* picture) {
    if (machineBefore.empty()) return false;
    const bool loaded =
        machine.LoadSnapshot(machineBefore.data(), static_cast<uint32_t>(machineBefore.size()));
    // The picture changes only once the machine has accepted the snapshot. The length is the one
    // BeforeLoad kept, so the buffer must hold at least that many bytes.
    if (loaded && picture) std::memcpy(picture, pictureBefore.data(), pictureBefore.size());
    machineBefore = {};
    pictureBefore = {};
    return loaded;
}

void StateUndo::BeforeSave(const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    filesCandidate.clear();
    // Stays false through each early return below, which tells AfterSave to drop the older undo
    // too.
    filesKept = false;
    for (const std::string& path : paths) {
        FileBefore file;
        file.path = path;
        // A file that cannot be read back whole (or one far larger than any state) is not
        // kept: that save then has no undo. Nothing at the path is kept as its absence.
        OpenResult opened;
        std::FILE* in = OpenRegularStream(path.c_str(), opened);
        if (!in && opened != OpenResult::Missing) return filesCandidate.clear();
        if (in) {
            std::error_code error;
            const uintmax_t size = fs::file_size(path, error);
            // The size is checked before the buffer is allocated; fread must then deliver exactly
            // that many bytes.
            bool whole = !error && size <= MAX_FILE_BYTES;
            if (whole) {
                file.bytes.emplace(size);
                whole = std::fread(file.bytes->data(), 1, size, in) == size;
                file.modified = fs::last_write_time(path, error);
            }
            std::fclose(in);
            if (!whole) return filesCandidate.clear();
        }
        filesCandidate.push_back(std::move(file));
    }
    filesKept = true;
}

// A save whose replaced files could not be kept has no undo: the last one's would put back
// files older than what it replaced.
void StateUndo::AfterSave(bool saved) {
    if (saved) {
        filesBefore.swap(filesCandidate);
        if (!filesKept) filesBefore.clear();
    }
    filesCandidate.clear();
}

bool StateUndo::UndoSave(Console& console) {
    namespace fs = std::filesystem;
    if (filesBefore.empty()) return false;
    bool ok = true;
    for (const FileBefore& file : filesBefore) {
        std::error_code error;
        if (!file.bytes) {
            // Removing a file that is already gone sets no error, so it counts as put back.
            fs::remove(file.path, error);
            ok = ok && !error;
            continue;
        }
        std::string failure;
        if (!ReplaceFileContents(file.path.c_str(), file.bytes->data(), file.bytes->size(), failure)) {
            console.ReportWriteFailure(file.path.c_str(), failure.c_str());
            ok = false;
            continue;
        }
        // Replacing the contents gives the file a new time, so the old one is set afterwards.
        fs::last_write_time(file.path, file.modified, error);
    }
    filesBefore.clear();
    return ok;
}
