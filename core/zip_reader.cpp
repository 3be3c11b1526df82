#include "core/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/machine.h"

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
    uint8_t cache[65536];
};

voidpf StreamOpen(voidpf, const void* path, int mode) {
    if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    int fd = open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto* stream = new ArchiveStream;
    stream->fd = fd;
    stream->size = static_cast<uint64_t>(info.st_size);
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
    if (!path) return false;
    zlib_filefunc64_def functions = {StreamOpen, StreamRead,  StreamWrite, StreamTell,
                                     StreamSeek, StreamClose, StreamError, nullptr};
    handle = unzOpen2_64(path, &functions);
    open = handle != nullptr;
    return open;
}

void ZipReader::Close() {
    if (open) unzClose(static_cast<unzFile>(handle));
    handle = nullptr;
    open = false;
}

bool ZipReader::CurrentInfo(ZipEntryInfo& info) {
    unz_file_info fileInfo;
    std::memset(&fileInfo, 0, sizeof fileInfo);
    std::memset(info.name, 0, sizeof info.name);
    // One byte short of the buffer: minizip leaves a name of that length unterminated.
    if (unzGetCurrentFileInfo(static_cast<unzFile>(handle), &fileInfo, info.name, sizeof info.name - 1,
                              nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    info.name[sizeof info.name - 1] = 0;
    info.crc = static_cast<uint32_t>(fileInfo.crc);
    info.uncompressedSize = static_cast<uint32_t>(fileInfo.uncompressed_size);
    return true;
}

template <typename Match>
int ZipReader::FindEntry(Match matches) {
    if (!open) return -1;
    unzFile zip = static_cast<unzFile>(handle);
    if (unzGoToFirstFile(zip) != UNZ_OK) return -1;
    ZipEntryInfo info;
    for (int index = 0; index >= 0; ++index) {
        if (CurrentInfo(info) && matches(info)) return index;
        if (unzGoToNextFile(zip) != UNZ_OK) break;
    }
    return -1;
}

int ZipReader::FindEntryByCrc(uint32_t crc) {
    return FindEntry([crc](const ZipEntryInfo& info) { return info.crc == crc; });
}

int ZipReader::FindEntryByName(const char* name) {
    if (!name) return -1;
    return FindEntry([name](const ZipEntryInfo& info) { return NamesEqual(info.name, name); });
}

bool ZipReader::GoToEntry(int index) {
    if (!open || index < 0) return false;
    unzFile zip = static_cast<unzFile>(handle);
    if (unzGoToFirstFile(zip) != UNZ_OK) return false;
    for (int i = 0; i < index; ++i)
        if (unzGoToNextFile(zip) != UNZ_OK) return false;
    return true;
}

bool ZipReader::GetEntryInfo(int index, ZipEntryInfo& info) { return GoToEntry(index) && CurrentInfo(info); }

uint32_t ZipReader::ReadEntry(int index, void* destination, uint32_t size) {
    if (!destination || size == 0 || !GoToEntry(index)) return 0;
    unzFile zip = static_cast<unzFile>(handle);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    // minizip takes the length as an unsigned int and returns an int: read in slices that fit.
    while (done < size) {
        uint32_t want = size - done;
        if (want > 0x40000000u) want = 0x40000000u;
        int got = unzReadCurrentFile(zip, out + done, want);
        if (got <= 0) break;
        done += static_cast<uint32_t>(got) < want ? static_cast<uint32_t>(got) : want;
    }
    // A checksum mismatch shows here; the bytes are what the entry holds, so it is not an error.
    unzCloseCurrentFile(zip);
    return done;
}
