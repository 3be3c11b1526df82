/*
 * Stores an input movie as a zip archive and reads it back. The MOVIE entry is a fixed 64-byte
 * little-endian header; beside it lie the ROM records, the start state, the input frames and the
 * state hashes. WriteMovie and ReadMovie must agree on every offset, so a change to the layout
 * belongs in both, with a new VERSION. ReadMovie checks the header first, because the header
 * decides which start entry to look for and how long the frames and hashes must be.
 */
#include "session/movie_file.h"

#include <cstring>

#include "core/zip_reader.h"
#include "core/zip_writer.h"

namespace {

constexpr char MAGIC[8] = {'V', 'E', 'L', 'K', 'O', 'R', 'M', 'V'};
constexpr uint32_t VERSION = 2;  // 2: the state hash made of its pages' hashes
constexpr uint32_t HEADER_BYTES = 64;
constexpr uint32_t NAME_OFFSET = 40;
// 24 bytes, the last of them kept 0 as the terminator, so a name has at most 23 characters.
constexpr uint32_t NAME_BYTES = HEADER_BYTES - NAME_OFFSET;
constexpr uint32_t ROM_BYTES = 12;
// Larger than any snapshot of this board; a movie asking for more is not one of ours.
constexpr uint32_t MAX_ENTRY_BYTES = 256u << 20;

// Shifts give the same file whatever the byte order of the host: 0x12345678 is written as 78 56 34
// 12.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    // The byte is widened before the shift; as a plain int it could not be shifted by 32 bits or
    // more.
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

const char* StartEntry(Movie::Start start) { return start == Movie::Start::PowerOn ? "SRAM" : "SNAPSHOT"; }

// The whole entry, checked; false with `failure` set when it is missing, damaged or larger
// than any entry of a movie.
bool ReadWhole(ZipReader& zip, const char* name, std::vector<uint8_t>& out, std::string& failure) {
    const int index = zip.FindEntryByName(name);
    ZipEntryInfo info;
    if (index < 0 || !zip.GetEntryInfo(index, info)) {
        failure = std::string("it has no entry ") + name;
        return false;
    }
    // Checked before the resize, so that a damaged size cannot ask for a huge block of memory.
    if (info.uncompressedSize > MAX_ENTRY_BYTES) {
        failure = std::string("its entry ") + name + " is too large";
        return false;
    }
    out.resize(info.uncompressedSize);
    const ZipEntryRead read = zip.ReadEntryChecked(index, out.data(), info.uncompressedSize);
    if (!read.intact || read.bytes != info.uncompressedSize) {
        failure = std::string("its entry ") + name + " is damaged";
        return false;
    }
    return true;
}

}  // namespace

// Only ever shortens: a count at or past the end changes nothing.
void Movie::Truncate(uint32_t count) {
    if (count >= Frames()) return;
    frames.resize(size_t(count) * MOVIE_FRAME_BYTES);
    // There is one hash per full interval, so the division drops the hash of an interval that the
    // cut leaves incomplete. ReadMovie demands the same count.
    hashes.resize(count / MOVIE_HASH_INTERVAL);
}

bool WriteMovie(const char* path, const Movie& movie, std::string& failure) {
    if (movie.romSet.size() >= NAME_BYTES) {
        failure = "the romset's name is too long";
        return false;
    }
    // The zero fill also ends the romset's name, which is copied below without its terminator.
    uint8_t header[HEADER_BYTES] = {};
    std::memcpy(header, MAGIC, sizeof MAGIC);
    Put32(header + 8, VERSION);
    Put32(header + 12, movie.Frames());
    Put32(header + 16, movie.rerecords);
    Put32(header + 20, MOVIE_FRAME_BYTES);
    Put32(header + 24, MOVIE_HASH_INTERVAL);
    Put32(header + 28, static_cast<uint32_t>(movie.start));
    Put64(header + 32, static_cast<uint64_t>(movie.clockStart));
    std::memcpy(header + NAME_OFFSET, movie.romSet.data(), movie.romSet.size());

    std::vector<uint8_t> roms(movie.roms.size() * ROM_BYTES);
    for (size_t i = 0; i < movie.roms.size(); ++i) {
        Put32(&roms[i * ROM_BYTES], movie.roms[i].region);
        Put32(&roms[i * ROM_BYTES + 4], movie.roms[i].size);
        Put32(&roms[i * ROM_BYTES + 8], movie.roms[i].crc);
    }
    std::vector<uint8_t> hashes(movie.hashes.size() * 8);
    for (size_t i = 0; i < movie.hashes.size(); ++i) Put64(&hashes[i * 8], movie.hashes[i]);
    const uint32_t frames = movie.Frames();

    ZipWriter zip;
    // The chain stops at the first step that fails, so Commit is reached only when every entry was
    // added.
    const bool written = zip.Begin(path) && zip.AddEntry("MOVIE", header, HEADER_BYTES) &&
                         zip.AddEntry("ROMS", roms.data(), static_cast<uint32_t>(roms.size())) &&
                         zip.AddEntry(StartEntry(movie.start), movie.startState.data(),
                                      static_cast<uint32_t>(movie.startState.size())) &&
                         zip.AddEntry("FRAMES", movie.frames.data(), frames * MOVIE_FRAME_BYTES) &&
                         zip.AddEntry("HASHES", hashes.data(), static_cast<uint32_t>(hashes.size())) &&
                         zip.Commit();
    if (!written) failure = zip.Failure().empty() ? "the archive could not be written" : zip.Failure();
    return written;
}

bool ReadMovie(const char* path, Movie& movie, std::string& failure) {
    ZipReader zip;
    if (!zip.Open(path)) {
        failure = zip.Missing() ? "no such file" : zip.Problem();
        return false;
    }
    std::vector<uint8_t> header, roms, hashes;
    // Filled in place of `movie`, which therefore keeps its old contents when any check below
    // fails.
    Movie read;
    if (!ReadWhole(zip, "MOVIE", header, failure)) return false;
    // The size comes first: the reads at fixed offsets below rely on all 64 bytes being there.
    if (header.size() != HEADER_BYTES || std::memcmp(header.data(), MAGIC, sizeof MAGIC) != 0) {
        failure = "it is not a movie of this emulator";
        return false;
    }
    // Older versions are refused as well as newer ones, since their hashes could not be compared
    // with those made now.
    if (Get32(&header[8]) != VERSION) {
        failure = "it is a movie of another version (" + std::to_string(Get32(&header[8])) + ")";
        return false;
    }
    const uint32_t frames = Get32(&header[12]);
    read.rerecords = Get32(&header[16]);
    const uint32_t start = Get32(&header[28]);
    // Only 0 and 1 may reach the cast to Movie::Start, and the last name byte must be 0 or the
    // assign below would run past the header.
    if (Get32(&header[20]) != MOVIE_FRAME_BYTES || Get32(&header[24]) != MOVIE_HASH_INTERVAL || start > 1 ||
        header[HEADER_BYTES - 1] != 0) {
        failure = "its header is damaged";
        return false;
    }
    read.start = static_cast<Movie::Start>(start);
    read.clockStart = static_cast<int64_t>(Get64(&header[32]));
    read.romSet.assign(reinterpret_cast<const char*>(&header[NAME_OFFSET]));

    if (!ReadWhole(zip, "ROMS", roms, failure) ||
        !ReadWhole(zip, StartEntry(read.start), read.startState, failure) ||
        !ReadWhole(zip, "FRAMES", read.frames, failure) || !ReadWhole(zip, "HASHES", hashes, failure))
        return false;
    // After this the loops below read whole records only: 24 bytes of ROMS are two records, 25 are
    // refused. The start state is held to a fixed size only when it is SRAM.
    if (roms.size() % ROM_BYTES != 0 || read.frames.size() != size_t(frames) * MOVIE_FRAME_BYTES ||
        hashes.size() != size_t(frames / MOVIE_HASH_INTERVAL) * 8 ||
        (read.start == Movie::Start::PowerOn && read.startState.size() != MOVIE_SRAM_BYTES)) {
        failure = "its entries do not agree with its header";
        return false;
    }
    for (size_t at = 0; at < roms.size(); at += ROM_BYTES)
        read.roms.push_back({Get32(&roms[at]), Get32(&roms[at + 4]), Get32(&roms[at + 8])});
    for (size_t at = 0; at < hashes.size(); at += 8) read.hashes.push_back(Get64(&hashes[at]));
    movie = std::move(read);
    return true;
}
