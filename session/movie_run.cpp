/*
 * Keeps a movie in step with a running machine, one frame at a time. FrameStarts stores or
 * supplies a frame's ports before it runs, and FrameEnded stores or compares a state hash after
 * it. Both find their place through Frame, which reads the machine's clock, so the movie has no
 * position of its own to keep up. The state hooks swap in whole copies of the frames and hashes,
 * and Finish writes a recording out.
 */
#include "session/movie_run.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/rom_loader.h"
#include "core/rom_set.h"

// Empty regions are skipped but the region number is kept, and the order is ascending, so
// StartPlaying can compare two lists with a plain !=.
std::vector<MovieRom> LoadedRoms(const RomLoader& roms) {
    std::vector<MovieRom> list;
    for (int i = 0; i < RomLoader::REGION_COUNT; ++i) {
        const uint8_t* base = roms.RegionBase(i);
        const uint32_t size = roms.RegionSize(i);
        if (!base || size == 0) continue;
        list.push_back({static_cast<uint32_t>(i), size, static_cast<uint32_t>(crc32_z(0, base, size))});
    }
    return list;
}

// Before a frame runs this is its index, afterwards the count of frames done: with startFrames
// 1000 and the clock at 1060 it gives 60.
uint32_t MovieRun::Frame(const Machine& machine) const {
    return static_cast<uint32_t>(machine.Clock().frames - startFrames);
}

void MovieRun::StartRecording(const std::string& file, Machine& machine, Movie::Start start) {
    movie = {};
    movie.romSet = machine.romSet->shortName;
    movie.roms = LoadedRoms(*machine.romLoader);
    movie.start = start;
    const MachineClock clock = machine.Clock();
    movie.clockStart = clock.start;
    if (start == Movie::Start::PowerOn) {
        const std::span<uint8_t> sram = machine.BatteryMemory();
        movie.startState.assign(sram.begin(), sram.end());
    } else {
        movie.startState.resize(machine.SnapshotSize());
        machine.SaveSnapshot(movie.startState.data());
    }
    path = file;
    startFrames = clock.frames;
    desyncFrame = 0;
    resetPending = false;
    keptStates.clear();
    mode = Mode::Recording;
}

bool MovieRun::StartPlaying(const std::string& file, Movie played, Machine& machine, std::string& failure) {
    const char* romSet = machine.romSet->shortName;
    if (played.romSet != romSet) {
        failure = "it is a movie of " + played.romSet + ", not of " + romSet;
        return false;
    }
    if (played.roms != LoadedRoms(*machine.romLoader)) {
        failure = "it was recorded with other ROM files of " + played.romSet;
        return false;
    }
    if (played.start == Movie::Start::PowerOn) {
        const std::span<uint8_t> sram = machine.BatteryMemory();
        if (sram.size() != played.startState.size()) {
            failure = "its SRAM is not of this machine's size";
            return false;
        }
        std::copy(played.startState.begin(), played.startState.end(), sram.begin());
        machine.SetClock({played.clockStart, 0});
    } else if (!machine.LoadSnapshot(played.startState.data(),
                                     static_cast<uint32_t>(played.startState.size()))) {
        failure = "its snapshot is not one of this machine";
        return false;
    }
    movie = std::move(played);
    path = file;
    // Read only once the clock or snapshot above is in place, as either one changes the frame
    // count that Frame subtracts from.
    startFrames = machine.Clock().frames;
    desyncFrame = 0;
    keptStates.clear();
    mode = Mode::Playing;
    return true;
}

bool MovieRun::FrameStarts(const Machine& machine, uint8_t* ports, bool& reset) {
    const uint32_t frame = Frame(machine);
    reset = false;
    if (mode == Mode::Recording) {
        // Behind the end: the machine was taken back (rewind, an undone load), and the movie
        // goes on from there.
        if (frame < movie.Frames()) {
            // With 500 frames recorded and the machine back at 300, frames 300 to 499 go and the
            // new one becomes 300. Going back several times before a frame runs counts as one
            // rerecord.
            movie.Truncate(frame);
            ++movie.rerecords;
        }
        movie.frames.insert(movie.frames.end(), ports, ports + MOVIE_PORTS);
        movie.frames.push_back(resetPending ? MOVIE_RESET : 0);
        resetPending = false;
        return true;
    }
    if (mode != Mode::Playing) return true;
    if (frame >= movie.Frames()) return false;
    // Frame 100 starts at byte 600, with its flags at byte 605.
    const uint8_t* recorded = &movie.frames[size_t(frame) * MOVIE_FRAME_BYTES];
    std::memcpy(ports, recorded, MOVIE_PORTS);
    reset = recorded[MOVIE_PORTS] & MOVIE_RESET;
    return true;
}

void MovieRun::NoteReset(const Machine& machine) {
    if (mode != Mode::Recording) return;
    // While frame 10 is under way its entry is already appended, so 10 < 11 and the last byte, its
    // flags, is marked. Between frames the two are equal and the flag waits for FrameStarts.
    if (Frame(machine) < movie.Frames())
        movie.frames.back() |= MOVIE_RESET;
    else
        resetPending = true;
}

bool MovieRun::FrameEnded(const Machine& machine) {
    const uint32_t done = Frame(machine);
    if (mode == Mode::Off || done == 0 || done % MOVIE_HASH_INTERVAL != 0) return false;
    // Frame 60 has hash 0, frame 120 hash 1. The early return for 0 frames keeps this from
    // wrapping and leaves 0 free to mean no desync.
    const size_t index = done / MOVIE_HASH_INTERVAL - 1;
    const uint64_t hash = machine.StateHash();
    if (mode == Mode::Recording) {
        // Drops any hash from this place on, so the new one lands exactly at index.
        movie.hashes.resize(index);
        movie.hashes.push_back(hash);
    } else if (desyncFrame == 0 && index < movie.hashes.size() && movie.hashes[index] != hash) {
        desyncFrame = done;
        return true;
    }
    return false;
}

// Copies the whole input so far, so each kept state grows with the movie: 100,000 frames take
// 600,000 bytes, plus the hashes.
MovieRun::Kept MovieRun::Keep(const Machine& machine) const {
    return {machine.Clock(), movie.frames, movie.hashes};
}

void MovieRun::StateSaved(int slot, const Machine& machine) {
    if (mode == Mode::Recording) keptStates[slot] = Keep(machine);
}

bool MovieRun::MayLoadState(int slot) const { return mode != Mode::Recording || keptStates.count(slot) != 0; }

void MovieRun::StateLoaded(int slot, Machine& machine) {
    const auto kept = keptStates.find(slot);
    if (mode != Mode::Recording || kept == keptStates.end()) return;
    beforeLoad = Keep(machine);
    // Without this Frame would still give the place before the load, and the next input would not
    // line up with the restored frames.
    machine.SetClock(kept->second.clock);
    movie.frames = kept->second.frames;
    movie.hashes = kept->second.hashes;
    ++movie.rerecords;
}

// Only the latest load can be undone, and the rerecord it counted stays counted.
void MovieRun::LoadUndone() {
    if (mode != Mode::Recording) return;
    movie.frames = beforeLoad.frames;
    movie.hashes = beforeLoad.hashes;
}

bool MovieRun::Finish(std::string& failure) {
    // Noted before the mode is cleared, since only a recording is written; ending a playback
    // succeeds without touching the file.
    const bool recording = mode == Mode::Recording;
    mode = Mode::Off;
    keptStates.clear();
    return !recording || WriteMovie(path.c_str(), movie, failure);
}
