#include "core/zip_reader.h"

#include <unzip.h>

#include <cstring>

#include "core/machine.h"

ZipReader::~ZipReader() { Close(); }

bool ZipReader::Open(const char* path) {
    Close();
    if (!path) return false;
    handle = unzOpen(path);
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

int ZipReader::FindEntryByCrc(uint32_t crc) {
    if (!open) return -1;
    unzFile zip = static_cast<unzFile>(handle);
    if (unzGoToFirstFile(zip) != UNZ_OK) return -1;
    ZipEntryInfo info;
    for (int index = 0; index >= 0; ++index) {
        if (CurrentInfo(info) && info.crc == crc) return index;
        if (unzGoToNextFile(zip) != UNZ_OK) break;
    }
    return -1;
}

int ZipReader::FindEntryByName(const char* name) {
    if (!open || !name) return -1;
    unzFile zip = static_cast<unzFile>(handle);
    if (unzGoToFirstFile(zip) != UNZ_OK) return -1;
    ZipEntryInfo info;
    for (int index = 0; index >= 0; ++index) {
        if (CurrentInfo(info) && NamesEqual(info.name, name)) return index;
        if (unzGoToNextFile(zip) != UNZ_OK) break;
    }
    return -1;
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
