// ROM loader: the directory, archive, folder and parent search, the recipe steps, and the
// console lines of a failed load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "board/board_romsets.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "cpu/address_space.h"
#include "platform/settings.h"
#include "rom_files_fixture.h"
#include "session/rom_folders.h"

using namespace files_test;

namespace {

// Sets the last four bytes so that the CRC-32 of the whole block is `target` (the checksum is
// linear, so four chosen bytes reach any value).
void ForceCrc(Bytes& bytes, uint32_t target) {
    const z_crc_t* table = get_crc_table();
    uint8_t inverse[256];
    for (int i = 0; i < 256; ++i) inverse[table[i] >> 24] = static_cast<uint8_t>(i);
    uint32_t state = ~target;
    uint8_t index[4];
    for (int k = 3; k >= 0; --k) {
        index[k] = inverse[state >> 24];
        state = (state ^ static_cast<uint32_t>(table[index[k]])) << 8;
    }
    size_t n = bytes.size() - 4;
    uint32_t crc = ~static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(n)));
    for (int k = 0; k < 4; ++k) {
        bytes[n + k] = static_cast<uint8_t>((crc ^ index[k]) & 0xFF);
        crc = (crc >> 8) ^ static_cast<uint32_t>(table[index[k]]);
    }
}

std::string Captured(const std::function<void()>& run) {
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

using RomLoaderTest = TempDirTest;

// The real game table: crysking's three 16 MB files stored under other names, found by
// CRC-32; the BIOS, absent from the game's archive, found under the parent.
class CryskingLoadTest : public RomLoaderTest, public testing::WithParamInterface<bool> {};

TEST_P(CryskingLoadTest, GameFilesByCrcAndBiosFromTheParent) {
    StartupRegistrations();
    const uint32_t crcs[3] = {0x8FEFF120, 0x0E799845, 0x659E2D17};
    std::vector<Bytes> game;
    std::vector<ZipItem> items;
    for (int i = 0; i < 3; ++i) {
        game.push_back(Pattern(0x1000000, static_cast<uint8_t>(0x31 * i + 1)));
        ForceCrc(game[i], crcs[i]);
        ASSERT_EQ(Crc(game[i]), crcs[i]);
        items.push_back({"renamed/part" + std::to_string(2 - i) + ".bin", game[i]});
    }
    std::reverse(items.begin(), items.end());  // order inside the archive does not matter
    // The folder case also spells the folder and archive names in other letter case.
    WriteZip(GetParam() ? "ROMS/crysking.zip" : "Roms/CrysKing.Zip", items);
    Bytes bios = Pattern(0x20000, 0x77);  // wrong CRC: must be found by name, and is loaded with a line
    if (GetParam())
        WriteZip("ROMS/velkorbios.zip", {{"readme.txt", Pattern(10, 1)}, {"MX27L1000.U14", bios}});
    else
        WriteFile("Roms/VELKORBIOS/Mx27L1000.u14", bios);

    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    bool loaded = false;
    std::string console = Captured([&] { loaded = loader.LoadRomSet("crysking"); });
    ASSERT_TRUE(loaded) << console;
    char line[160];
    std::snprintf(line, sizeof line, "%s has CRC %08X, expected BEFF39A9: loaded as it is\n",
                  GetParam() ? "ROMS/velkorbios.zip entry MX27L1000.U14" : "Roms/VELKORBIOS/Mx27L1000.u14",
                  Crc(bios));
    EXPECT_EQ(console, line);
    ASSERT_EQ(loader.RegionSize(0), 0x20000u);
    ASSERT_EQ(loader.RegionSize(1), 0x3000000u);
    EXPECT_EQ(std::memcmp(loader.RegionBase(0), bios.data(), bios.size()), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(loader.RegionBase(1) + 0x1000000 * i, game[i].data(), 0x1000000), 0) << i;
    for (uint32_t i = 0; i < DIRECT_SLACK; ++i) {
        EXPECT_EQ(loader.RegionBase(0)[0x20000 + i], 0);
        EXPECT_EQ(loader.RegionBase(1)[0x3000000 + i], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BiosIn, CryskingLoadTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ParentArchive" : "ParentFolder"; });

TEST_F(RomLoaderTest, MissingCryskingReportsEveryFileInOrder) {
    StartupRegistrations();
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    bool loaded = true;
    std::string console = Captured([&] { loaded = loader.LoadRomSet("crysking"); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(console,
              "Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9\n"
              "Unable to load. FileName: bcsv0004f01.u1 Size: 16777216 CRC: 8FEFF120\n"
              "Unable to load. FileName: bcsv0004f02.u2 Size: 16777216 CRC: E799845\n"
              "Unable to load. FileName: bcsv0004f03.u3 Size: 16777216 CRC: 659E2D17\n"
              "There are missing files. Load aborted\n");
}

// A small parent and game pair for the search rules.
class RomSearchTest : public RomLoaderTest {
protected:
    void SetUp() override {
        RomLoaderTest::SetUp();
        bios.shortName = "fbios";
        game.shortName = "fgame";
        game.parentName = "fbios";
        sets.Add(&bios);
        sets.Add(&game);
    }
    // Searches for "a.bin", 16 bytes, CRC of `wanted`; the destination is exactly 16 bytes.
    bool Find(Bytes& out) {
        RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
        out.assign(16, 0xEE);
        return loader.FindRomFile(&game, "a.bin", Crc(wanted), 16, out.data());
    }
    void SetDir1(const char* dir) { std::ofstream("Emulator.ini") << "[RomDirs]\nDir1=" << dir << "\n"; }
    RomSet bios, game;
    ScopedRomSets sets;
    Bytes wanted = Pattern(16, 0x10);
    Bytes other = Pattern(16, 0x90);
};

TEST_F(RomSearchTest, ArchiveEntryByCrcOrNameWithCaseFreePaths) {
    struct Case {
        const char* what;
        std::string archive;
        std::vector<ZipItem> items;
    } cases[] = {
        {"by CRC under another name", "ROMS/fgame.zip", {{"x.bin", other}, {"zzz", wanted}}},
        {"folder and archive name in other case", "roms/FGame.ZIP", {{"q", wanted}}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("ROMS");
        std::filesystem::remove_all("roms");
        WriteZip(c.archive, c.items);
        Bytes out;
        EXPECT_TRUE(Find(out)) << c.what;
        EXPECT_EQ(out, wanted) << c.what;
    }
    // By name, with a CRC that no entry has.
    std::filesystem::remove_all("roms");
    WriteZip("ROMS/fgame.zip", {{"A.Bin", other}});
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    Bytes out(16);
    EXPECT_TRUE(loader.FindRomFile(&game, "a.bin", 0x12345678, 16, out.data()));
    EXPECT_EQ(out, other);
}

TEST_F(RomSearchTest, WrongSizedOrDamagedArchiveEntryFallsBackToTheFolder) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"right name, wrong size",
         [&] {
             WriteZip("ROMS/fgame.zip", {{"a.bin", Pattern(15, 0x10)}});
         }},
        {"not a zip archive", [&] { WriteFile("ROMS/fgame.zip", Pattern(300, 9)); }},
        {"empty file", [&] { WriteFile("ROMS/fgame.zip", Bytes()); }},
        {"declared size larger than the data",
         [&] { WriteLyingZip("ROMS/fgame.zip", "a.bin", Pattern(8, 1), 16); }},
        {"a folder named like the archive", [&] { std::filesystem::create_directories("ROMS/fgame.zip"); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("ROMS");
        c.make();
        Bytes out;
        EXPECT_FALSE(Find(out)) << c.what;  // nothing else to find
        WriteFile("ROMS/fgame/a.bin", wanted);
        EXPECT_TRUE(Find(out)) << c.what;
        EXPECT_EQ(out, wanted) << c.what;
    }
}

TEST_F(RomSearchTest, CrcCandidateOfWrongSizeIsNotFollowedByTheName) {
    // "a.bin" has the right size (and name) but the CRC search stops at "b.bin" first.
    WriteZip("ROMS/fgame.zip", {{"b.bin", Pattern(40, 0x10)}, {"a.bin", other}});
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    Bytes out(16);
    uint32_t crcOfB = Crc(Pattern(40, 0x10));
    EXPECT_FALSE(loader.FindRomFile(&game, "a.bin", crcOfB, 16, out.data()));
    EXPECT_TRUE(loader.FindRomFile(&game, "a.bin", 0x1234, 16, out.data()));
    EXPECT_EQ(out, other);
}

TEST_F(RomSearchTest, DirectoriesInOrderThenTheParentFromRomsAgain) {
    SetDir1("more");
    Bytes out;
    WriteZip("more/fgame.zip", {{"a.bin", wanted}});
    EXPECT_TRUE(Find(out));  // found in Dir1 after ROMS had nothing
    EXPECT_EQ(out, wanted);

    WriteFile("ROMS/fgame/a.bin", other);  // ROMS comes first
    EXPECT_TRUE(Find(out));
    EXPECT_EQ(out, other);

    // Nothing under the game: the parent's search starts again at ROMS.
    std::filesystem::remove_all("ROMS");
    std::filesystem::remove_all("more");
    WriteFile("more/fbios/a.bin", other);
    WriteFile("ROMS/fbios/a.bin", wanted);
    EXPECT_TRUE(Find(out));
    EXPECT_EQ(out, wanted);
}

TEST_F(RomSearchTest, EmptyDirectoryValuesSkippedAndDir10NeverRead) {
    std::ofstream("Emulator.ini") << "[romdirs]\ndir1=\nDIR2=two\nDir10=ten\n";
    WriteFile("ten/fgame/a.bin", wanted);
    Bytes out;
    EXPECT_FALSE(Find(out));
    WriteFile("two/fgame/a.bin", wanted);
    EXPECT_TRUE(Find(out));
    const std::vector<std::string> expected = {"ROMS", "", "two", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(RomFolders(SETTINGS_FILE_NAME, "", ""), expected);
}

// What a load would find, told without loading: every file with its CRC-32, one missing, or
// one whose data has another CRC-32 (which still loads); the parent's files count. HasRomSet
// looks for the set's own archive or folder, in any case, and not for its parent's.
TEST_F(RomSearchTest, CheckTellsReadyMissingOrBadCrcWithoutLoading) {
    using State = RomLoader::RomSetState;
    const Bytes b = Pattern(16, 0x33);
    game.files = {RomFile::MakeRegion(0, 32), RomFile::MakeFile("a.bin", 0, 16, Crc(wanted)),
                  RomFile::MakeFile("b.bin", 16, 16, Crc(b))};
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    EXPECT_FALSE(loader.HasRomSet("fgame"));
    EXPECT_EQ(loader.CheckRomSet("fgame"), State::FilesMissing);
    WriteZip("ROMS/FGAME.zip", {{"b.bin", b}});
    WriteFile("ROMS/fbios/a.bin", wanted);
    EXPECT_TRUE(loader.HasRomSet("fgame"));
    EXPECT_EQ(loader.CheckRomSet("fgame"), State::Ready);
    WriteFile("ROMS/fbios/a.bin", other);
    EXPECT_EQ(loader.CheckRomSet("fgame"), State::BadCrc);
    std::filesystem::remove("ROMS/FGAME.zip");
    EXPECT_FALSE(loader.HasRomSet("fgame"));
    EXPECT_TRUE(loader.HasRomSet("FBIOS"));
    EXPECT_EQ(loader.CheckRomSet("fgame"), State::FilesMissing);
    EXPECT_EQ(loader.RegionBase(0), nullptr) << "nothing was loaded";
}

TEST_F(RomSearchTest, ShortPlainFileFailsAtOnce) {
    SetDir1("more");
    WriteFile("ROMS/fgame/a.bin", Pattern(8, 1));
    WriteFile("more/fgame/a.bin", wanted);
    WriteFile("ROMS/fbios/a.bin", wanted);
    Bytes out;
    EXPECT_FALSE(Find(out));
    // A longer plain file is accepted on its size: its first 16 bytes are taken.
    Bytes longer = Pattern(40, 0x10);
    WriteFile("ROMS/fgame/a.bin", longer);
    EXPECT_TRUE(Find(out));
    EXPECT_EQ(out, Bytes(longer.begin(), longer.begin() + 16));
}

TEST_F(RomSearchTest, TheFrontEndsFolderComesAfterThoseOfTheSettings) {
    auto find = [&](Bytes& out) {
        RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", "extra"));
        out.assign(16, 0xEE);
        return loader.FindRomFile(&game, "a.bin", Crc(wanted), 16, out.data());
    };
    Bytes out;
    WriteFile("extra/fbios/a.bin", wanted);  // the parent's search reaches it too
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, wanted);
    EXPECT_FALSE(Find(out)) << "found without the extra folder";

    // A short plain file ends the search where it is met, so it shows what comes first: ROMS
    // and Dir9 are searched before the extra folder, which comes before the parent.
    WriteFile("extra/fgame/a.bin", Pattern(8, 1));
    EXPECT_FALSE(find(out));
    std::ofstream("Emulator.ini") << "[RomDirs]\nDir9=nine\n";
    WriteFile("nine/fgame/a.bin", other);
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, other);
    std::filesystem::remove_all("nine");
    WriteFile("ROMS/fgame/a.bin", other);
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, other);
}

// A front end that names its folders: those alone, in their order, the parent after the
// romset's own in all of them.
TEST_F(RomSearchTest, NamedFoldersAloneInTheirOrder) {
    auto find = [&](Bytes& out) {
        RomLoader loader(std::vector<std::string>{"content", "system/velkor", "system"});
        out.assign(16, 0xEE);
        return loader.FindRomFile(&game, "a.bin", Crc(wanted), 16, out.data());
    };
    SetDir1("more");
    WriteFile("ROMS/fgame/a.bin", wanted);
    WriteFile("more/fgame/a.bin", wanted);
    Bytes out;
    EXPECT_FALSE(find(out)) << "ROMS and the settings' folders are not searched";
    WriteFile("system/fbios/a.bin", wanted);
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, wanted);
    // A short plain file ends the search where it is met, so it shows what comes first.
    WriteFile("system/fgame/a.bin", Pattern(8, 1));
    EXPECT_FALSE(find(out)) << "the romset's own files come before the parent's";
    WriteFile("system/velkor/fgame/a.bin", other);
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, other);
    WriteZip("content/fgame.zip", {{"a.bin", wanted}});
    EXPECT_TRUE(find(out));
    EXPECT_EQ(out, wanted);
}

TEST_F(RomSearchTest, ParentLoopEnds) {
    bios.parentName = "fgame";  // fgame -> fbios -> fgame ...
    Bytes out;
    EXPECT_FALSE(Find(out));
    RomSet orphan;
    orphan.shortName = "forphan";
    orphan.parentName = "nosuchset";
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    EXPECT_FALSE(loader.FindRomFile(&orphan, "a.bin", 0, 16, out.data()));
}

// The recipe steps, on a romset of small files.
class RomRecipeTest : public RomLoaderTest {
protected:
    void SetUp() override {
        RomLoaderTest::SetUp();
        set.shortName = "frecipe";
        sets.Add(&set);
    }
    bool Load(RomLoader& loader, std::string* console = nullptr) {
        bool loaded = false;
        std::string text = Captured([&] { loaded = loader.LoadRomSet("frecipe"); });
        if (console) *console = text;
        return loaded;
    }
    static Bytes Region(const RomLoader& loader, int i) {
        return Bytes(loader.RegionBase(i), loader.RegionBase(i) + loader.RegionSize(i));
    }
    RomSet set;
    ScopedRomSets sets;
};

TEST_F(RomRecipeTest, WidthAndGapInterleave) {
    WriteFile("ROMS/frecipe/w.bin", {1, 2, 3, 4, 5, 6, 7, 8});
    WriteFile("ROMS/frecipe/odd.bin", {0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    set.files = {RomFile::MakeRegion(0, 16), RomFile::MakeFile("w.bin", 0, 8, 0, 2, 2),
                 RomFile::MakeRegion(3, 16), RomFile::MakeFile("w.bin", 2, 8, 0, 4, 0),
                 RomFile::MakeFile("odd.bin", 11, 5, 0, 1, 1)};
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    ASSERT_TRUE(Load(loader));
    EXPECT_EQ(Region(loader, 0), (Bytes{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0}));
    // width 4 gap 0 copies unchanged; width 1 gap 1 running off the end stops at the region.
    EXPECT_EQ(Region(loader, 3), (Bytes{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0xA1, 0, 0xA2, 0, 0xA3}));
    EXPECT_EQ(loader.RegionBase(3)[16], 0);  // the slack stays clear
    EXPECT_EQ(loader.RegionSize(1), 0u);
}

TEST_F(RomRecipeTest, FillCopyValueAndCall) {
    static uint8_t* calledBase;
    static uint32_t calledSize;
    calledBase = nullptr;
    calledSize = 0;
    WriteFile("ROMS/frecipe/p.bin", {1, 2, 3, 4, 5, 6});
    set.files = {RomFile::MakeRegion(2, 24),
                 RomFile::MakeFile("p.bin", 0, 6, 0),
                 RomFile::MakeFill(18, 4, 0x1CC),  // low byte only
                 RomFile::MakeCopy(0, 6, 9),       // overlapping forward copy repeats the pattern
                 RomFile::MakeValue(7, 0xDEADBEEF),
                 RomFile::MakeCall([](uint8_t* base, uint32_t size) {
                     calledBase = base;
                     calledSize = size;
                 })};
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    ASSERT_TRUE(Load(loader));
    // Words 0..3 then 4..7 then byte 8: dst 6.. reads src 0..8 where 6..8 were just written.
    EXPECT_EQ(Region(loader, 2),
              (Bytes{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC, 0, 0}));
    EXPECT_EQ(loader.values[7], 0xDEADBEEFu);
    EXPECT_EQ(calledBase, loader.RegionBase(2));
    EXPECT_EQ(calledSize, 24u);
}

TEST_F(RomRecipeTest, BadEntriesNeverWriteOutOfBounds) {
    WriteFile("ROMS/frecipe/p.bin", Pattern(12, 1));
    const uint32_t crc = Crc(Pattern(12, 1));
    set.files = {RomFile::MakeFile("p.bin", 0, 12, crc),  // no region yet: region 0 is empty
                 RomFile::MakeFill(0, 100, 1),
                 RomFile::MakeRegion(40, 8),                    // index out of range
                 RomFile::MakeRegion(0x105, 8),                 // low byte is 5
                 RomFile::MakeFile("p.bin", 0, 12, crc, 0, 0),  // width 0
                 RomFile::MakeFile("p.bin", 4, 12, crc, 4, 9),  // runs past the end
                 RomFile::MakeFill(6, 0xFFFFFFFF, 0x55),
                 RomFile::MakeCopy(0, 7, 0xFFFFFFF0),
                 RomFile::MakeCopy(0xFFFFFFF0, 0, 4),
                 RomFile::MakeValue(32, 1),
                 RomFile::MakeValue(0x203, 9)};
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    std::string console;
    EXPECT_TRUE(Load(loader, &console));
    EXPECT_EQ(console,
              "Invalid ROM region index 40\n"
              "Invalid ROM file entry p.bin\n"
              "Invalid ROM value index 32\n");
    ASSERT_EQ(loader.RegionSize(5), 8u);
    Bytes p = Pattern(12, 1);
    EXPECT_EQ(Region(loader, 5), (Bytes{0, 0, 0, 0, p[0], p[1], 0x55, 0}));  // byte 7 copied from 0
    EXPECT_EQ(loader.RegionBase(5)[8], 0);
    EXPECT_EQ(loader.values[3], 9u);
    EXPECT_EQ(loader.RegionBase(0), nullptr);
}

TEST_F(RomRecipeTest, EveryMissingFileReportedInOrder) {
    WriteFile("ROMS/frecipe/b.bin", Pattern(4, 1));
    set.files = {RomFile::MakeRegion(0, 64), RomFile::MakeFile("a.bin", 0, 4, 0xABCDEF),
                 RomFile::MakeFile("b.bin", 4, 4, Crc(Pattern(4, 1))),
                 RomFile::MakeFile("c.bin", 8, 40, 0x0000001F)};
    RomLoader loader(RomFolders(SETTINGS_FILE_NAME, "", ""));
    std::string console;
    EXPECT_FALSE(Load(loader, &console));
    EXPECT_EQ(console,
              "Unable to load. FileName: a.bin Size: 4 CRC: ABCDEF\n"
              "Unable to load. FileName: c.bin Size: 40 CRC: 1F\n"
              "There are missing files. Load aborted\n");
    // The file that was found is still copied.
    EXPECT_EQ(std::memcmp(loader.RegionBase(0) + 4, Pattern(4, 1).data(), 4), 0);
}

}  // namespace

namespace {

using PathLookupTest = TempDirTest;

TEST_F(PathLookupTest, EachComponentMatchesWithoutRegardToCase) {
    WriteFile("Roms/Game/File.BIN", {1});
    WriteFile("Roms/game/other", {2});
    std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"roms/Game/file.bin", "Roms/Game/File.BIN"},
        {"roms/game/file.bin", "Roms/Game/File.BIN"},  // "game" has no such file: "Game" is tried
        {"Roms/game/OTHER", "Roms/game/other"},
        {"ROMS\\GAME\\FILE.BIN", "Roms/Game/File.BIN"},
        {"./roms//GAME/", "./Roms/Game"},  // sorted order: "Game" before "game"
        {here + "/ROMS/game/file.bin", here + "/Roms/Game/File.BIN"},
        {"roms/game/missing", ""},
        {"nothing/file.bin", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindPathIgnoringCase(c.in), c.out) << c.in;
}

}  // namespace
