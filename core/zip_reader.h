#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads entries of a zip archive (ROM sets, state files, NVRAM files). Everything read from an
// archive is untrusted: a damaged archive counts as absent, a damaged or short entry as short,
// and a read never writes past the caller's buffer. Open reads the archive's directory once
// into an index, so finding an entry and going to it cost no walk of the directory.
struct ZipEntryInfo {
    char name[256] = {};
    uint32_t crc = 0;
    uint32_t uncompressedSize = 0;  // 0xFFFFFFFF for anything larger
};

// What a checked read found: the bytes copied, and whether the whole entry inflated to its
// stored size and matched its CRC-32.
struct ZipEntryRead {
    uint32_t bytes = 0;
    bool intact = false;
};

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file is missing, is not a regular file, cannot be read or is not an
    // archive; Missing and Problem tell which.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return handle != nullptr; }
    // After a failed Open: nothing was at the path (as opposed to something unusable).
    bool Missing() const { return missing; }
    // After a failed Open: why the file could not be used ("not a zip archive").
    const std::string& Problem() const { return problem; }

    int EntryCount() const { return static_cast<int>(entries.size()); }
    // Entry index (position in the central directory, from 0) or -1: the first entry with
    // the CRC-32, or with the name; with `size`, the first of those whose uncompressed size it
    // is, when one is (an archive may hold two entries of one name).
    int FindEntryByCrc(uint32_t crc) const;
    int FindEntryByCrc(uint32_t crc, uint64_t size) const;
    // Whole stored names (folder part included), compared without regard to ASCII case.
    int FindEntryByName(const char* name) const;
    int FindEntryByName(const char* name, uint64_t size) const;
    bool GetEntryInfo(int index, ZipEntryInfo& info) const;
    // Reads at most size bytes of the entry into destination; returns the number of bytes
    // that arrived (less than size for a short, truncated or damaged entry).
    uint32_t ReadEntry(int index, void* destination, uint32_t size);
    // Reads the whole entry, its first `size` bytes into destination and the rest only to
    // check it.
    ZipEntryRead ReadEntryChecked(int index, void* destination, uint32_t size);

private:
    struct IndexEntry {
        uint32_t nameOffset;  // in names, NUL-terminated
        uint32_t crc;
        uint64_t uncompressedSize;
        uint64_t directoryOffset;  // where minizip finds it again
        uint64_t fileNumber;
    };

    void ReadDirectory();
    void ReadDirectoryAt(uint64_t offset, uint64_t count);
    bool AddEntry(const char* name, uint32_t crc, uint64_t size, uint64_t directoryOffset,
                  uint64_t fileNumber);
    const char* NameOf(const IndexEntry& entry) const { return names.data() + entry.nameOffset; }
    // The first entry that `matches`; with a size, the first of those of that size if any.
    template <typename Match>
    int FindEntry(Match matches, const uint64_t* size) const;
    // Opens the entry for reading; false when it cannot be.
    bool OpenEntry(int index);
    // Reads the open entry: up to size bytes into destination, then with `whole` the rest.
    uint32_t ReadOpenEntry(void* destination, uint32_t size, bool whole, bool& complete);

    void* handle = nullptr;
    void* stream = nullptr;    // the file under minizip's handle, which owns it
    uint64_t currentSize = 0;  // stored size of the entry OpenEntry opened
    bool missing = false;
    std::string problem;
    std::vector<IndexEntry> entries;
    std::string names;
};
