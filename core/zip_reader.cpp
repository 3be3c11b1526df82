#include "core/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "host/platform/regular_file.h"

namespace {

// minizip reads archives through these functions instead of stdio: a damaged directory can
// make it issue thousands of tiny reads and seeks per entry (an extra field whose length runs
// far past the end of the file is skipped four bytes at a time), and through stdio each of
// those is a system call. Here seeks only move a position, reads past the end return nothing at
// once, and everything else comes from a cached window of the file.
struct ArchiveStream {
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t cacheStart = 0;
    uint32_t cacheLength = 0;
    bool failed = false;
    bool taken = false;  // minizip has it
    uint8_t cache[65536];
};

// The stream is made by ZipReader::Open around a descriptor it opened, and handed to minizip
// as the functions' opaque pointer; from then on minizip owns it and closes it.
voidpf StreamOpen(voidpf opaque, const void*, int mode) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    stream->taken = true;
    return stream;
}

uLong StreamRead(voidpf, voidpf opaque, void* buffer, uLong size) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    auto* out = static_cast<uint8_t*>(buffer);
    uLong done = 0;
    while (done < size && stream->position < stream->size) {
        uint64_t want = std::min<uint64_t>(size - done, stream->size - stream->position);
        if (stream->position >= stream->cacheStart &&
            stream->position < stream->cacheStart + stream->cacheLength) {
            uint64_t offset = stream->position - stream->cacheStart;
            uint64_t part = std::min<uint64_t>(want, stream->cacheLength - offset);
            std::memcpy(out + done, stream->cache + offset, static_cast<size_t>(part));
            done += static_cast<uLong>(part);
            stream->position += part;
            continue;
        }
        if (want >= sizeof stream->cache) {  // large reads go straight to the caller's buffer
            ssize_t got = pread(stream->fd, out + done, static_cast<size_t>(want),
                                static_cast<off_t>(stream->position));
            if (got <= 0) {
                stream->failed = got < 0;
                break;
            }
            done += static_cast<uLong>(got);
            stream->position += static_cast<uint64_t>(got);
            continue;
        }
        ssize_t got =
            pread(stream->fd, stream->cache, sizeof stream->cache, static_cast<off_t>(stream->position));
        if (got <= 0) {
            stream->failed = got < 0;
            break;
        }
        stream->cacheStart = stream->position;
        stream->cacheLength = static_cast<uint32_t>(got);
    }
    return done;
}

uLong StreamWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T StreamTell(voidpf, voidpf opaque) { return static_cast<ArchiveStream*>(opaque)->position; }

long StreamSeek(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                    : origin == ZLIB_FILEFUNC_SEEK_CUR ? stream->position
                    : origin == ZLIB_FILEFUNC_SEEK_END ? stream->size
                                                       : UINT64_MAX;
    if (base == UINT64_MAX || offset > UINT64_MAX / 2 || base + offset > (uint64_t{1} << 62)) return -1;
    stream->position = base + offset;  // past the end is allowed, as with fseek; reads give 0
    return 0;
}

int StreamClose(voidpf, voidpf opaque) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    close(stream->fd);
    delete stream;
    return 0;
}

int StreamError(voidpf, voidpf opaque) { return static_cast<ArchiveStream*>(opaque)->failed ? 1 : 0; }

}  // namespace

ZipReader::~ZipReader() { Close(); }

bool ZipReader::Open(const char* path) {
    Close();
    missing = false;
    problem.clear();
    OpenResult result;
    const int fd = OpenRegularFile(path, result);
    if (fd < 0) {
        missing = result == OpenResult::Missing;
        problem = OpenFailureReason(result);
        return false;
    }
    struct stat info;
    auto* stream = new ArchiveStream;
    stream->fd = fd;
    stream->size = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    zlib_filefunc64_def functions = {StreamOpen, StreamRead,  StreamWrite, StreamTell,
                                     StreamSeek, StreamClose, StreamError, stream};
    handle = unzOpen2_64(path, &functions);
    if (!handle) {
        if (!stream->taken) StreamClose(nullptr, stream);
        problem = "not a zip archive";
        return false;
    }
    ReadDirectory();
    return true;
}

void ZipReader::Close() {
    if (handle) unzClose(static_cast<unzFile>(handle));
    handle = nullptr;
    entries.clear();
    names.clear();
}

// One walk of the central directory. An entry whose information cannot be read ends it, as
// it would end any walk.
void ZipReader::ReadDirectory() {
    unzFile zip = static_cast<unzFile>(handle);
    char name[256];
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK && entries.size() < INT32_MAX; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        std::memset(&info, 0, sizeof info);
        std::memset(name, 0, sizeof name);
        // One byte short of the buffer: minizip leaves a name of that length unterminated.
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK || names.size() > UINT32_MAX - sizeof name)
            break;
        entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(info.crc),
                           info.uncompressed_size, position.pos_in_zip_directory, position.num_of_file});
        names.append(name, std::strlen(name) + 1);
    }
}

int ZipReader::FindEntryByCrc(uint32_t crc) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].crc == crc) return static_cast<int>(i);
    return -1;
}

int ZipReader::FindEntryByName(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (NamesEqual(NameOf(entries[i]), name)) return static_cast<int>(i);
    return -1;
}

bool ZipReader::GetEntryInfo(int index, ZipEntryInfo& info) const {
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    const IndexEntry& entry = entries[static_cast<size_t>(index)];
    std::snprintf(info.name, sizeof info.name, "%s", NameOf(entry));
    info.crc = entry.crc;
    info.uncompressedSize = static_cast<uint32_t>(std::min<uint64_t>(entry.uncompressedSize, UINT32_MAX));
    return true;
}

bool ZipReader::OpenEntry(int index) {
    if (!handle || index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    const IndexEntry& entry = entries[static_cast<size_t>(index)];
    unzFile zip = static_cast<unzFile>(handle);
    const unz64_file_pos position = {entry.directoryOffset, entry.fileNumber};
    currentSize = entry.uncompressedSize;
    return unzGoToFilePos64(zip, &position) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
}

uint32_t ZipReader::ReadOpenEntry(void* destination, uint32_t size, bool whole, bool& complete) {
    unzFile zip = static_cast<unzFile>(handle);
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    bool failed = false;
    // minizip takes the length as an unsigned int and returns an int: read in slices that fit.
    // It returns 0 at the stored size, and also when the data ends short of it.
    while (done < size) {
        const uint32_t want = std::min(size - done, 0x40000000u);
        const int got = unzReadCurrentFile(zip, out + done, want);
        if (got <= 0) {
            failed = got < 0;
            whole = false;
            break;
        }
        done += std::min(static_cast<uint32_t>(got), want);
    }
    uint64_t total = done;
    // The rest of an entry longer than the destination: read only to reach its end.
    std::vector<uint8_t> discard(whole ? 65536 : 0);
    while (whole) {
        const int got = unzReadCurrentFile(zip, discard.data(), static_cast<unsigned>(discard.size()));
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        total += static_cast<uint64_t>(got);
    }
    complete = !failed && total == currentSize;
    return done;
}

uint32_t ZipReader::ReadEntry(int index, void* destination, uint32_t size) {
    if (!destination || size == 0 || !OpenEntry(index)) return 0;
    bool complete;
    const uint32_t done = ReadOpenEntry(destination, size, false, complete);
    // A checksum mismatch shows here; the bytes are what the entry holds, so it is not an error.
    unzCloseCurrentFile(static_cast<unzFile>(handle));
    return done;
}

ZipEntryRead ZipReader::ReadEntryChecked(int index, void* destination, uint32_t size) {
    ZipEntryRead read;
    if ((!destination && size) || !OpenEntry(index)) return read;
    bool complete;
    read.bytes = ReadOpenEntry(destination, size, true, complete);
    // minizip compares the CRC-32 on closing, once the entry was read to its stored size.
    const int closed = unzCloseCurrentFile(static_cast<unzFile>(handle));
    read.intact = complete && closed == UNZ_OK;
    return read;
}
