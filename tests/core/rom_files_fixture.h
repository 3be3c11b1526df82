#pragma once
// Helpers shared by the ROM loader, zip reader and state file tests: a temporary folder per
// test (the current directory while the test runs), small files and zip archives made with
// minizip, and test romsets added to the registry for the length of one test.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/rom_set.h"
#include "tests/temp_folder.h"

namespace files_test {

using Bytes = std::vector<uint8_t>;

struct ZipItem {
    std::string name;
    Bytes data;
};

inline Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

inline uint32_t Crc(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteZip(const std::string& path, const std::vector<ZipItem>& items) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const ZipItem& item : items) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        if (!item.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, item.data.data(), static_cast<unsigned>(item.data.size())),
                      ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Makes an archive whose one entry declares `declaredSize` bytes (in both headers) although
// its data inflates to `data`: stored uncompressed sizes are patched in place.
inline void WriteLyingZip(const std::string& path, const std::string& name, const Bytes& data,
                          uint32_t declaredSize) {
    WriteZip(path, {{name, data}});
    Bytes bytes = ReadFile(path);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto get32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
        uint32_t sig = get32(i);
        if (sig == 0x04034b50) put32(i + 22, declaredSize);  // local header
        if (sig == 0x02014b50) put32(i + 24, declaredSize);  // central directory
    }
    WriteFile(path, bytes);
}

// Writes an archive of `junk` empty entries "junk0000000"... followed by `items`, all stored
// (not deflated), with the zip64 records a directory of more than 65535 entries needs. Made
// byte by byte: a million entries through minizip would take seconds.
inline void WriteManyEntryZip(const std::string& path, uint32_t junk, const std::vector<ZipItem>& items) {
    Bytes file, directory;
    auto put = [](Bytes& out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0);
    };
    const uint64_t count = uint64_t{junk} + items.size();
    char junkName[16];
    for (uint64_t i = 0; i < count; ++i) {
        std::snprintf(junkName, sizeof junkName, "junk%07u", static_cast<unsigned>(i));
        const std::string name = i < junk ? junkName : items[i - junk].name;
        const Bytes empty;
        const Bytes& data = i < junk ? empty : items[i - junk].data;
        const uint32_t crc = Crc(data), size = static_cast<uint32_t>(data.size());
        const uint64_t offset = file.size();
        put(file, 0x04034B50, 4), put(file, 20, 2), put(file, 0, 8), put(file, crc, 4);  // flags to date 0
        put(file, size, 4), put(file, size, 4), put(file, name.size(), 2), put(file, 0, 2);
        file.insert(file.end(), name.begin(), name.end());
        file.insert(file.end(), data.begin(), data.end());
        put(directory, 0x02014B50, 4), put(directory, 20, 2), put(directory, 20, 2), put(directory, 0, 8);
        put(directory, crc, 4), put(directory, size, 4), put(directory, size, 4),
            put(directory, name.size(), 2);
        put(directory, 0, 12), put(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    const uint64_t directoryStart = file.size();
    file.insert(file.end(), directory.begin(), directory.end());
    const uint64_t zip64End = file.size();
    put(file, 0x06064B50, 4), put(file, 44, 8), put(file, 45, 2), put(file, 45, 2), put(file, 0, 8);
    put(file, count, 8), put(file, count, 8), put(file, directory.size(), 8), put(file, directoryStart, 8);
    put(file, 0x07064B50, 4), put(file, 0, 4), put(file, zip64End, 8), put(file, 1, 4);
    put(file, 0x06054B50, 4), put(file, 0, 4), put(file, 0xFFFF, 2), put(file, 0xFFFF, 2);
    put(file, 0xFFFFFFFF, 4), put(file, 0xFFFFFFFF, 4), put(file, 0, 2);
    WriteFile(path, file);
}

// A fresh folder that is the current directory for one test.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { inFolder = std::make_unique<InTempFolder>(); }
    void TearDown() override { inFolder.reset(); }
    const std::filesystem::path& Folder() const { return inFolder->Path(); }

private:
    std::unique_ptr<InTempFolder> inFolder;
};

// Adds romsets at the end of the registry and takes them out again when it goes away.
class ScopedRomSets {
public:
    void Add(RomSet* set) {
        ASSERT_TRUE(RegisterRomSet(set->shortName, set));
        added.push_back(set);
    }
    ~ScopedRomSets() {
        for (RomSetTableEntry& entry : RomSetTable)
            for (RomSet* set : added)
                if (entry.romSet == set) entry = {nullptr, nullptr};
    }

private:
    std::vector<RomSet*> added;
};

}  // namespace files_test
