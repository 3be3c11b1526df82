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
#include "platform/regular_file.h"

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
    bool* taken = nullptr;  // set when minizip has it (and will close it)
    uint8_t cache[65536];
};

// The stream is made by ZipReader::Open around a descriptor it opened, and handed to minizip
// as the functions' opaque pointer; from then on minizip owns it and closes it.
voidpf StreamOpen(voidpf opaque, const void*, int mode) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    *stream->taken = true;
    return stream;
}

uLong StreamRead(voidpf, voidpf opaque, void* buffer, uLong size) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    auto* out = static_cast<uint8_t*>(buffer);
    // Directory walks read a byte or a word at a time, nearly always inside the cache.
    const uint64_t offset = stream->position - stream->cacheStart;
    if (stream->position >= stream->cacheStart && offset + size <= stream->cacheLength) {
        if (size == 1)
            *out = stream->cache[offset];
        else
            std::memcpy(out, stream->cache + offset, size);
        stream->position += size;
        return size;
    }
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
    auto* file = new ArchiveStream;
    bool taken = false;
    file->taken = &taken;
    file->fd = fd;
    file->size = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    zlib_filefunc64_def functions = {StreamOpen, StreamRead,  StreamWrite, StreamTell,
                                     StreamSeek, StreamClose, StreamError, file};
    handle = unzOpen2_64(path, &functions);
    if (!handle) {
        if (!taken) StreamClose(nullptr, file);
        problem = "not a zip archive";
        return false;
    }
    file->taken = nullptr;  // pointed at this function's flag
    stream = file;
    ReadDirectory();
    return true;
}

void ZipReader::Close() {
    if (handle) unzClose(static_cast<unzFile>(handle));
    handle = nullptr;
    stream = nullptr;
    entries.clear();
    names.clear();
}

void ZipReader::ReadDirectory() {
    unzFile zip = static_cast<unzFile>(handle);
    unz_global_info64 global;
    unz64_file_pos first;
    unz_file_info64 info;
    char name[256] = {};
    // One byte short of the buffer: minizip leaves a name of that length unterminated.
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || unzGoToFirstFile(zip) != UNZ_OK ||
        unzGetFilePos64(zip, &first) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
        return;
    // The quick walk holds when it sees the first entry as minizip does (nothing precedes
    // the archive in its file); otherwise minizip walks.
    ReadDirectoryAt(first.pos_in_zip_directory, global.number_entry);
    if (!entries.empty() && entries[0].crc == info.crc &&
        entries[0].uncompressedSize == info.uncompressed_size && std::strcmp(NameOf(entries[0]), name) == 0)
        return;
    entries.clear();
    names.clear();
    for (int r = UNZ_OK; r == UNZ_OK; r = unzGoToNextFile(zip)) {
        std::memset(&info, 0, sizeof info);
        std::memset(name, 0, sizeof name);
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK ||
            !AddEntry(name, static_cast<uint32_t>(info.crc), info.uncompressed_size,
                      position.pos_in_zip_directory, position.num_of_file))
            break;
    }
}

// The central directory read straight from the file, header after header, as minizip walks
// it: the entry count ends the walk unless it is 0xFFFF, a header without its signature
// always does, and a 32-bit size of 0xFFFFFFFF is taken from the zip64 extra field. minizip's
// own walk reads every header twice a byte at a time, which for a million entries costs
// seconds.
void ZipReader::ReadDirectoryAt(uint64_t offset, uint64_t count) {
    auto* stream = static_cast<ArchiveStream*>(this->stream);
    auto read = [stream](uint64_t at, void* out, uLong size) {
        return StreamSeek(nullptr, stream, at, ZLIB_FILEFUNC_SEEK_SET) == 0 &&
               StreamRead(nullptr, stream, out, size) == size;
    };
    auto get16 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); };
    auto get32 = [get16](const uint8_t* p) { return get16(p) | get16(p + 2) << 16; };
    uint64_t at = offset;
    for (uint64_t i = 0;; ++i) {
        if (i > 0 && count != 0xFFFF && i == count) break;
        uint8_t header[46];
        if (!read(at, header, sizeof header) || get32(header) != 0x02014B50) break;
        const uint32_t nameLength = get16(header + 28), extraLength = get16(header + 30);
        char name[256] = {};
        if (!read(at + 46, name, std::min<uint32_t>(nameLength, sizeof name - 1))) break;
        uint64_t size = get32(header + 24);
        for (uint64_t extra = at + 46 + nameLength, end = extra + extraLength;
             size == UINT32_MAX && extra + 4 <= end;) {
            uint8_t block[12];
            if (!read(extra, block, 4)) break;
            if (get16(block) == 1) {
                if (!read(extra + 4, block + 4, 8)) break;
                size = get32(block + 4) | static_cast<uint64_t>(get32(block + 8)) << 32;
                break;
            }
            extra += 4 + get16(block + 2);
        }
        if (!AddEntry(name, get32(header + 16), size, at, i)) break;
        at += 46 + nameLength + extraLength + get16(header + 32);
    }
}

// False when the index is full: entry indices are ints, name offsets 32-bit.
bool ZipReader::AddEntry(const char* name, uint32_t crc, uint64_t size, uint64_t directoryOffset,
                         uint64_t fileNumber) {
    if (entries.size() >= INT32_MAX || names.size() > UINT32_MAX - 256) return false;
    entries.push_back({static_cast<uint32_t>(names.size()), crc, size, directoryOffset, fileNumber});
    names.append(name, std::strlen(name) + 1);
    return true;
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
