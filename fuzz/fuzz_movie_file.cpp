// Arbitrary bytes as a movie file (--play-movie, Play Movie...): a file is either refused with
// a reason or read whole, its fields agreeing with one another as playback relies on; what was
// read writes and reads back the same, also cut short as a rerecord cuts it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "session/movie_file.h"

namespace {

void CheckAgrees(const Movie& movie) {
    if (movie.frames.size() != size_t(movie.Frames()) * MOVIE_FRAME_BYTES) abort();
    if (movie.hashes.size() != movie.Frames() / MOVIE_HASH_INTERVAL) abort();
    if (movie.start == Movie::Start::PowerOn && movie.startState.size() != MOVIE_SRAM_BYTES) abort();
    if (movie.start != Movie::Start::PowerOn && movie.start != Movie::Start::Snapshot) abort();
    if (movie.romSet.size() >= 24 || movie.romSet.find('\0') != std::string::npos) abort();
}

bool Same(const Movie& a, const Movie& b) {
    return a.romSet == b.romSet && a.roms == b.roms && a.clockStart == b.clockStart && a.start == b.start &&
           a.startState == b.startState && a.rerecords == b.rerecords && a.frames == b.frames &&
           a.hashes == b.hashes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    fuzz::WriteBytes("in.vkm", data, size);
    Movie movie;
    std::string failure;
    if (!ReadMovie("in.vkm", movie, failure)) {
        if (failure.empty()) abort();
        return 0;
    }
    CheckAgrees(movie);
    for (int take = 0; take < 2; ++take) {
        Movie again;
        if (!WriteMovie("again.vkm", movie, failure) || !ReadMovie("again.vkm", again, failure)) abort();
        if (!Same(again, movie)) abort();
        movie.Truncate(movie.Frames() / 2);
        CheckAgrees(movie);
    }
    return 0;
}
