#pragma once
#include <cstdint>

// Reads entries of a zip archive (ROM sets, state files, NVRAM files). Everything read from an
// archive is untrusted: a damaged archive counts as absent, a damaged or short entry as short,
// and a read never writes past the caller's buffer.
struct ZipEntryInfo {
    char name[256] = {};
    uint32_t crc = 0;
    uint32_t uncompressedSize = 0;
};

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file is missing or not an archive.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return open; }

    // Entry index (position in the central directory, from 0) or -1.
    int FindEntryByCrc(uint32_t crc);
    // Whole stored names (folder part included), compared without regard to ASCII case.
    int FindEntryByName(const char* name);
    bool GetEntryInfo(int index, ZipEntryInfo& info);
    // Reads at most size bytes of the entry into destination; returns the number of bytes
    // that arrived (less than size for a short, truncated or damaged entry).
    uint32_t ReadEntry(int index, void* destination, uint32_t size);

private:
    bool GoToEntry(int index);
    bool CurrentInfo(ZipEntryInfo& info);
    // Index of the first entry whose information matches, or -1.
    template <typename Match>
    int FindEntry(Match matches);

    void* handle = nullptr;
    bool open = false;
};
