#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/machine.h"
#include "session/movie_file.h"

class RomLoader;

// A movie being recorded or played on the running machine (see session/movie_file.h). Which
// frame of the movie the machine is at comes from its clock, which snapshots restore, so a
// rewind or an undone load takes the movie back with the machine: recording then goes on
// from there (a rerecord), playing plays on from there.
class MovieRun {
public:
    enum class Mode : uint8_t { Off, Recording, Playing };

    Mode GetMode() const { return mode; }
    bool Active() const { return mode != Mode::Off; }
    const std::string& Path() const { return path; }
    const Movie& GetMovie() const { return movie; }

    // The machine's romset and the ROM regions of its loader are the movie's.
    // Recording from the machine as it stands: at power-on (the movie keeps its SRAM) or from
    // its snapshot. The file is written by Finish.
    void StartRecording(const std::string& file, Machine& machine, Movie::Start start);
    // Playing a movie read with ReadMovie: false, with failure saying why and nothing
    // changed, when it is not one of this romset and these ROMs. A power-on movie wants a
    // machine just powered on (its SRAM and clock are set here); a snapshot movie loads its
    // snapshot.
    bool StartPlaying(const std::string& file, Movie played, Machine& machine, std::string& failure);

    // Before a frame runs. Recording takes the MOVIE_PORTS bytes at `ports` as the frame's;
    // playing puts the frame's there, and `reset` says whether the board is to be reset before
    // it. False, with nothing done, when a played movie has no such frame.
    bool FrameStarts(const Machine& machine, uint8_t* ports, bool& reset);
    // The board was reset: recording, before the frame that comes (or, one held inside, the
    // frame under way, which starts anew).
    void NoteReset(const Machine& machine);
    // After the frame: every MOVIE_HASH_INTERVAL frames the state's hash is kept, or, playing,
    // compared; the first that differs makes DesyncFrame the frame checked, and returns true.
    bool FrameEnded(const Machine& machine);
    bool AtEnd(const Machine& machine) const {
        return mode == Mode::Playing && Frame(machine) >= movie.Frames();
    }
    uint32_t DesyncFrame() const { return desyncFrame; }  // 0: none so far
    uint32_t Frame(const Machine& machine) const;         // of the movie, where the machine is

    // States while recording: one saved keeps what the movie was then; loading it takes the
    // movie (and the machine's clock, which a state file does not hold) back there, a
    // rerecord. False for a slot not saved while recording this movie (not loaded, then).
    void StateSaved(int slot, const Machine& machine);
    bool MayLoadState(int slot) const;
    void StateLoaded(int slot, Machine& machine);
    // An undone load: the movie as it was before that load.
    void LoadUndone();

    // Recording: the file written (false with failure when it could not be). Either way the
    // movie is over.
    bool Finish(std::string& failure);
    void Stop() { mode = Mode::Off; }

private:
    struct Kept {
        MachineClock clock;
        std::vector<uint8_t> frames;
        std::vector<uint64_t> hashes;
    };

    Mode mode = Mode::Off;
    std::string path;
    Movie movie;
    uint64_t startFrames = 0;  // the machine's clock frames at the movie's start
    uint32_t desyncFrame = 0;
    bool resetPending = false;  // recording: the next frame's flag
    std::map<int, Kept> keptStates;
    Kept beforeLoad;

    Kept Keep(const Machine& machine) const;
};

// The ROM regions a loader filled, with their sizes and CRC-32s, region 0 first.
std::vector<MovieRom> LoadedRoms(const RomLoader& roms);
