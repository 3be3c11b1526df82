#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Console;
class Machine;

// One step back for each of the two state operations: the machine as it was before the last
// state load (its whole snapshot and the picture on screen), and the files the last state
// save replaced (their bytes and modification times, or that they did not exist).
class StateUndo {
public:
    void Clear();

    // Before a state is loaded into the machine, then whether the load changed it: only a
    // load that did replaces what the undo puts back.
    void BeforeLoad(const Machine& machine, const void* picture, size_t pictureBytes);
    void AfterLoad(bool loaded);
    bool CanUndoLoad() const { return !machineBefore.empty(); }
    // The machine and the picture (pictureBytes of it) as before the last load; false when
    // there is none or the machine refused it. Undone once.
    bool UndoLoad(Machine& machine, void* picture);

    // Before a state save writes these files, then whether it wrote them: a save that wrote
    // nothing leaves the undo of the last one that did.
    void BeforeSave(const std::vector<std::string>& paths);
    void AfterSave(bool saved);
    bool CanUndoSave() const { return !filesBefore.empty(); }
    // Each file as before the last save: its old bytes and time back, or removed when it
    // did not exist. False when there is none or a file could not be put back. Undone once.
    bool UndoSave(Console& console);

private:
    static constexpr uintmax_t MAX_FILE_BYTES = 256u << 20;
    struct FileBefore {
        std::string path;
        std::optional<std::vector<uint8_t>> bytes;  // none: the file did not exist
        std::filesystem::file_time_type modified;
    };
    std::vector<uint8_t> machineBefore, pictureBefore;
    std::vector<uint8_t> machineCandidate, pictureCandidate;
    std::vector<FileBefore> filesBefore;
    std::vector<FileBefore> filesCandidate;
    bool filesKept = false;  // the candidate holds every file (none too large or unreadable)
};
