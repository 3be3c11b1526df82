// Zip reader and writer: entry lookup, bounded reads of damaged or lying archives, and the
// layout of the archives the program writes.
#include <gtest/gtest.h>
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

}  // namespace
