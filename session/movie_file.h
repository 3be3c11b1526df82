#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An input movie: how a run started and the board's input port bytes of each frame it ran
// (the ports, not the keys, so it plays the same under any mapping) with the resets between
// frames, and a hash of the machine's state every MOVIE_HASH_INTERVAL frames so that playing
// it back tells where a run left the recording. The file is a zip archive, written as state
// files are:
//   MOVIE     64 bytes, little-endian:
//               0  "VELKORMV"
//               8  32-bit version (2)
//              12  32-bit frames
//              16  32-bit rerecords (state loads that took the recording back)
//              20  32-bit bytes per frame (6)
//              24  32-bit frames between two hashes (60)
//              28  32-bit start: 0 power-on, 1 snapshot
//              32  64-bit signed clock start: seconds of the board's calendar since
//                  1970-01-01 00:00:00 (see core/calendar.h)
//              40  the romset's short name, NUL-padded to 24 bytes
//   ROMS      per ROM region as loaded, 12 bytes: 32-bit region number, size, CRC-32
//   SRAM      power-on only: the 65,536 bytes of SRAM the run started with
//   SNAPSHOT  snapshot only: the machine's snapshot the run started from
//   FRAMES    per frame, input ports 0 to 4 in order, then a byte of flags: MOVIE_RESET,
//             the board was reset before the frame
//   HASHES    per MOVIE_HASH_INTERVAL frames, the 64-bit hash of the machine's state after
//             that frame (frames 60, 120, ...): Machine::StateHash, for the board XXH3 of the
//             XXH3 of each 4 KB page of its memory blocks, then the rest of its state (version 1
//             hashed the whole state at once)
constexpr uint32_t MOVIE_PORTS = 5;
constexpr uint32_t MOVIE_FRAME_BYTES = MOVIE_PORTS + 1;
constexpr uint8_t MOVIE_RESET = 0x01;
constexpr uint32_t MOVIE_HASH_INTERVAL = 60;
constexpr uint32_t MOVIE_SRAM_BYTES = 0x10000;

struct MovieRom {
    uint32_t region = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
    bool operator==(const MovieRom&) const = default;
};

struct Movie {
    enum class Start : uint32_t { PowerOn = 0, Snapshot = 1 };

    std::string romSet;
    std::vector<MovieRom> roms;
    int64_t clockStart = 0;
    Start start = Start::PowerOn;
    std::vector<uint8_t> startState;  // the SRAM (power-on) or the snapshot
    uint32_t rerecords = 0;
    std::vector<uint8_t> frames;   // MOVIE_FRAME_BYTES a frame
    std::vector<uint64_t> hashes;  // one per MOVIE_HASH_INTERVAL frames

    uint32_t Frames() const { return static_cast<uint32_t>(frames.size() / MOVIE_FRAME_BYTES); }
    // Drops the frames from `count` on, and the hashes of those.
    void Truncate(uint32_t count);
};

// False with `failure` saying why ("No space left on device") when the file could not be
// written; an older file at the path is then kept as it was.
bool WriteMovie(const char* path, const Movie& movie, std::string& failure);
// False with `failure` saying what is wrong when the file is not a whole movie of this
// format: missing, not an archive, a damaged or missing entry, or fields that do not agree.
bool ReadMovie(const char* path, Movie& movie, std::string& failure);
