// Zip reader and writer: entry lookup, bounded reads of damaged or lying archives, and the
// layout of the archives the program writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <memory>

#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "rom_files_fixture.h"

using namespace files_test;

namespace {

using ZipReaderTest = TempDirTest;

TEST_F(ZipReaderTest, FindsEntriesByCrcAndByNameInDirectoryOrder) {
    Bytes a = Pattern(100, 1), b = Pattern(50, 2);
    WriteZip("t.zip", {{"first.bin", a}, {"Dir/Second.BIN", b}, {"dup", b}});
    ZipReader zip;
    ASSERT_TRUE(zip.Open("t.zip"));
    EXPECT_EQ(zip.FindEntryByCrc(Crc(a)), 0);
    EXPECT_EQ(zip.FindEntryByCrc(Crc(b)), 1);  // the first of two equal entries
    EXPECT_EQ(zip.FindEntryByCrc(0x12345678), -1);
    EXPECT_EQ(zip.FindEntryByName("dir/second.bin"), 1);
    EXPECT_EQ(zip.FindEntryByName("second.bin"), -1);  // whole stored names only
    EXPECT_EQ(zip.FindEntryByName("DUP"), 2);
    EXPECT_EQ(zip.FindEntryByName("dup "), -1);

    ZipEntryInfo info;
    ASSERT_TRUE(zip.GetEntryInfo(1, info));
    EXPECT_STREQ(info.name, "Dir/Second.BIN");
    EXPECT_EQ(info.crc, Crc(b));
    EXPECT_EQ(info.uncompressedSize, 50u);
    EXPECT_FALSE(zip.GetEntryInfo(3, info));
    EXPECT_FALSE(zip.GetEntryInfo(-1, info));

    Bytes out(50);
    EXPECT_EQ(zip.ReadEntry(1, out.data(), 50), 50u);
    EXPECT_EQ(out, b);
    EXPECT_EQ(zip.ReadEntry(7, out.data(), 50), 0u);
}

TEST_F(ZipReaderTest, ReadsAreBoundedByTheDestination) {
    Bytes data = Pattern(1000, 5);
    WriteZip("t.zip", {{"e", data}});
    WriteLyingZip("small.zip", "e", data, 10);            // declares 10, inflates to 1000: 10 are read
    WriteLyingZip("big.zip", "e", Pattern(10, 5), 5000);  // declares 5000, inflates to 10
    struct Case {
        const char* archive;
        uint32_t size;
        uint32_t expected;
    } cases[] = {{"t.zip", 100, 100},   {"t.zip", 1000, 1000}, {"t.zip", 4000, 1000},
                 {"small.zip", 10, 10}, {"small.zip", 64, 10}, {"big.zip", 5000, 10}};
    for (const Case& c : cases) {
        ZipReader zip;
        ASSERT_TRUE(zip.Open(c.archive)) << c.archive;
        // Exactly sized heap buffers, so the sanitizer build sees any byte written past them.
        auto out = std::make_unique<uint8_t[]>(c.size);
        std::fill_n(out.get(), c.size, 0xEE);
        EXPECT_EQ(zip.ReadEntry(0, out.get(), c.size), c.expected) << c.archive << " " << c.size;
        EXPECT_EQ(std::memcmp(out.get(), data.data(), c.expected), 0) << c.archive;
        for (uint32_t i = c.expected; i < c.size; ++i) ASSERT_EQ(out[i], 0xEE) << c.archive << " at " << i;
    }
}

TEST_F(ZipReaderTest, DamagedArchivesCountAsAbsentOrShort) {
    Bytes data = Pattern(5000, 3);
    WriteZip("good.zip", {{"a", Pattern(64, 1)}, {"e", data}});
    Bytes good = ReadFile("good.zip");
    WriteFile("garbage.zip", Pattern(512, 9));
    WriteFile("empty.zip", Bytes());
    WriteFile("cut.zip", Bytes(good.begin(), good.begin() + good.size() / 2));
    EXPECT_FALSE(ZipReader().Open("missing.zip"));
    EXPECT_FALSE(ZipReader().Open("garbage.zip"));
    EXPECT_FALSE(ZipReader().Open("empty.zip"));
    EXPECT_FALSE(ZipReader().Open("cut.zip"));  // the directory at the end is gone
    EXPECT_FALSE(ZipReader().Open(nullptr));

    // Bytes of the archive flipped in turn: reads into an exactly sized buffer, which the
    // sanitizer build watches for any byte written past it.
    WriteZip("empty-archive.zip", {});
    ZipReader none;
    if (none.Open("empty-archive.zip")) {
        EXPECT_EQ(none.FindEntryByName("a"), -1);
    }
    int opened = 0;
    for (size_t at = 0; at < good.size(); at += 7) {
        Bytes bent = good;
        bent[at] ^= 0x5A;
        WriteFile("bent.zip", bent);
        ZipReader zip;
        if (!zip.Open("bent.zip")) continue;
        ++opened;
        int index = zip.FindEntryByName("e");
        auto out = std::make_unique<uint8_t[]>(5000);
        if (index >= 0) zip.ReadEntry(index, out.get(), 5000);
    }
    EXPECT_GT(opened, 0);
    ZipReader closed;
    EXPECT_EQ(closed.FindEntryByCrc(0), -1);
    EXPECT_EQ(closed.FindEntryByName("a"), -1);
}

TEST_F(ZipReaderTest, WrittenArchiveLayout) {
    ZipWriter writer;
    ASSERT_TRUE(writer.Begin("out.zip"));
    Bytes big = Pattern(70000, 4);
    ASSERT_TRUE(writer.AddEntry("RAM", big.data(), 70000));
    ASSERT_TRUE(writer.AddEntry("Empty", nullptr, 0));
    ASSERT_TRUE(writer.AddEntry("B", big.data(), 3));
    ASSERT_TRUE(writer.Commit());

    unzFile zip = unzOpen("out.zip");
    ASSERT_NE(zip, nullptr);
    unz_global_info global;
    ASSERT_EQ(unzGetGlobalInfo(zip, &global), UNZ_OK);
    EXPECT_EQ(global.number_entry, 3u);
    EXPECT_EQ(global.size_comment, 0u);
    const char* names[] = {"RAM", "Empty", "B"};
    const uLong sizes[] = {70000, 0, 3};
    ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    for (int i = 0; i < 3; ++i) {
        unz_file_info info;
        char name[256] = {};
        ASSERT_EQ(unzGetCurrentFileInfo(zip, &info, name, 255, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(info.uncompressed_size, sizes[i]);
        EXPECT_EQ(info.compression_method, 8u) << name;
        EXPECT_EQ(info.size_file_extra, 0u);
        EXPECT_EQ(info.size_file_comment, 0u);
        EXPECT_EQ(info.internal_fa, 0u);
        EXPECT_EQ(info.external_fa, 0u);
        // Time fields zero; the date is what a zeroed date record encodes (1980, month 1, day 0).
        EXPECT_EQ(info.dosDate, 0x00200000u) << name;
        if (i < 2) {
            EXPECT_EQ(unzGoToNextFile(zip), UNZ_OK);
        }
    }
    EXPECT_EQ(unzGoToNextFile(zip), UNZ_END_OF_LIST_OF_FILE);
    unzClose(zip);
    // No temporary file is left beside it.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ZipReaderTest, AbandonedWriteKeepsTheOldFile) {
    WriteFile("keep.zip", Pattern(33, 1));
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.Begin("keep.zip"));
        ASSERT_TRUE(writer.AddEntry("x", "abc", 3));
        EXPECT_FALSE(writer.AddEntry(nullptr, "abc", 3));  // a failed step spoils the archive
        EXPECT_FALSE(writer.Commit());
    }
    {
        ZipWriter writer;  // destroyed before Commit
        ASSERT_TRUE(writer.Begin("keep.zip"));
        writer.AddEntry("x", "abc", 3);
    }
    EXPECT_EQ(ReadFile("keep.zip"), Pattern(33, 1));
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(ZipWriter().Begin("no/such/folder/x.zip"));
}

// A million entries: the directory is read once into an index, and every lookup and read
// goes through it (walking the directory per lookup took seconds here).
TEST_F(ZipReaderTest, AMillionEntriesAreIndexed) {
    const Bytes last = Pattern(3000, 6), middle = Pattern(10, 2);
    WriteManyEntryZip("many.zip", 1000000, {{"Middle", middle}, {"Last.BIN", last}});
    ZipReader zip;
    ASSERT_TRUE(zip.Open("many.zip"));
    EXPECT_EQ(zip.EntryCount(), 1000002);
    EXPECT_EQ(zip.FindEntryByName("last.bin"), 1000001);
    EXPECT_EQ(zip.FindEntryByCrc(Crc(last)), 1000001);
    EXPECT_EQ(zip.FindEntryByName("JUNK0999999"), 999999);
    EXPECT_EQ(zip.FindEntryByCrc(0), 0) << "the empty entries come first";
    ZipEntryInfo info;
    ASSERT_TRUE(zip.GetEntryInfo(1000001, info));
    EXPECT_STREQ(info.name, "Last.BIN");
    EXPECT_EQ(info.uncompressedSize, 3000u);
    Bytes out(3000);
    EXPECT_EQ(zip.ReadEntry(1000001, out.data(), 3000), 3000u);
    EXPECT_EQ(out, last);
    const ZipEntryRead read = zip.ReadEntryChecked(1000000, out.data(), 3000);
    EXPECT_TRUE(read.intact);
    EXPECT_EQ(read.bytes, 10u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), middle);
}

// An archive behind other bytes (as in a self-extracting file): the directory is not where
// it says, relative to the file, and the index is still right.
TEST_F(ZipReaderTest, AnArchiveBehindOtherBytesIsIndexedToo) {
    const Bytes a = Pattern(100, 1), b = Pattern(2000, 2);
    WriteZip("t.zip", {{"a", a}, {"Dir/b", b}});
    Bytes bytes = Pattern(777, 3), archive = ReadFile("t.zip");
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    WriteFile("behind.zip", bytes);
    ZipReader zip;
    ASSERT_TRUE(zip.Open("behind.zip"));
    EXPECT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.FindEntryByName("dir/B"), 1);
    EXPECT_EQ(zip.FindEntryByCrc(Crc(a)), 0);
    Bytes out(2000);
    EXPECT_EQ(zip.ReadEntry(1, out.data(), 2000), 2000u);
    EXPECT_EQ(out, b);
}

// A checked read goes to the end of the entry: data that breaks off, inflates to another
// length than the stored one, or fails its CRC-32 is not intact, whatever the destination.
TEST_F(ZipReaderTest, CheckedReadsFindDamagedEntries) {
    const Bytes data = Pattern(20000, 4);
    WriteZip("good.zip", {{"e", data}});
    const Bytes good = ReadFile("good.zip");
    const uint32_t packed = good[18] | good[19] << 8 | good[20] << 16 | good[21] << 24;
    Bytes broken = good;  // the deflate stream bent half way: it fails or inflates to garbage
    for (uint32_t i = 31 + packed / 2; i < 31 + packed / 2 + 8; ++i) broken[i] ^= 0xA5;
    WriteFile("broken.zip", broken);
    Bytes wrongCrc = good;  // the CRC-32 field of the local header (14) and the directory (16)
    for (size_t i = 0; i + 4 <= wrongCrc.size(); ++i)
        if (wrongCrc[i] == 'P' && wrongCrc[i + 1] == 'K' && (wrongCrc[i + 2] == 3 || wrongCrc[i + 2] == 1))
            wrongCrc[i + (wrongCrc[i + 2] == 3 ? 14 : 16)] ^= 1;
    WriteFile("crc.zip", wrongCrc);
    WriteLyingZip("long.zip", "e", Pattern(10, 5), 5000);   // stored size above what inflates
    WriteLyingZip("short.zip", "e", Pattern(1000, 5), 10);  // below it: the CRC-32 is the whole data's
    constexpr uint32_t ANY = UINT32_MAX;
    struct Case {
        const char* archive;
        uint32_t size;
        bool intact;
        uint32_t bytes;
    } cases[] = {{"good.zip", 20000, true, 20000}, {"good.zip", 100, true, 100},
                 {"good.zip", 30000, true, 20000}, {"broken.zip", 20000, false, ANY},
                 {"broken.zip", 10, false, 10},    {"crc.zip", 20000, false, 20000},
                 {"crc.zip", 5, false, 5},         {"long.zip", 5000, false, 10},
                 {"short.zip", 10, false, 10},     {"short.zip", 1000, false, 10}};
    for (const Case& c : cases) {
        ZipReader zip;
        ASSERT_TRUE(zip.Open(c.archive)) << c.archive;
        auto out = std::make_unique<uint8_t[]>(c.size);
        const ZipEntryRead read = zip.ReadEntryChecked(0, out.get(), c.size);
        EXPECT_EQ(read.intact, c.intact) << c.archive << " " << c.size;
        if (c.bytes != ANY) {
            EXPECT_EQ(read.bytes, c.bytes) << c.archive << " " << c.size;
        }
        EXPECT_LE(read.bytes, c.size);
    }
    // The unchecked read, as ROM loading uses it, takes the bytes of a CRC mismatch as they are.
    ZipReader zip;
    ASSERT_TRUE(zip.Open("crc.zip"));
    Bytes out(20000);
    EXPECT_EQ(zip.ReadEntry(0, out.data(), 20000), 20000u);
    EXPECT_EQ(out, data);
}

// Only a regular file is opened, and finding out never waits: a FIFO without a writer would
// block an ordinary open for ever (the alarm ends the test program if it does).
TEST_F(ZipReaderTest, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(mkfifo("fifo.zip", 0600), 0);
    std::filesystem::create_directory("folder.zip");
    WriteFile("garbage.zip", Pattern(512, 9));
    WriteFile("file", Pattern(10, 1));
    struct Case {
        const char* path;
        bool missing;
        const char* problem;
    } cases[] = {{"fifo.zip", false, "not a regular file"},  {"folder.zip", false, "not a regular file"},
                 {"/dev/null", false, "not a regular file"}, {"missing.zip", true, "no such file"},
                 {"file/inside.zip", true, "no such file"},  {"garbage.zip", false, "not a zip archive"}};
    alarm(60);
    for (const Case& c : cases) {
        ZipReader zip;
        EXPECT_FALSE(zip.Open(c.path)) << c.path;
        EXPECT_EQ(zip.Missing(), c.missing) << c.path;
        EXPECT_EQ(zip.Problem(), c.problem) << c.path;
    }
    alarm(0);
}

}  // namespace
