// Save states and NVRAM files: round trips, entries matched by name in any order and case,
// short and extra entries, untouched chunks, and old files kept when a write fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>

#include <functional>
#include <random>

#include "core/nvram.h"
#include "core/state_file.h"
#include "core/zip_reader.h"
#include "platform/replacement_file.h"
#include "rom_files_fixture.h"
#include "tests/file_size_limit.h"

using namespace files_test;

namespace {

// A callback chunk's owner: its state is reached only through the callbacks.
struct Device {
    Bytes state = Bytes(24);
    int loads = 0;
    static void Save(void* owner, uint8_t* buffer, uint32_t size) {
        auto* d = static_cast<Device*>(owner);
        std::memcpy(buffer, d->state.data(), std::min<size_t>(size, d->state.size()));
    }
    static void Load(void* owner, uint8_t* buffer, uint32_t size) {
        auto* d = static_cast<Device*>(owner);
        std::memcpy(d->state.data(), buffer, std::min<size_t>(size, d->state.size()));
        ++d->loads;
    }
};

class StateFileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.Begin("fgame");
        state.AddMemoryChunk("RAM", ram.data(), static_cast<uint32_t>(ram.size()));
        state.AddMemoryChunk("REGS", regs.data(), static_cast<uint32_t>(regs.size()));
        state.AddCallbackChunk("DEV", &device, 24, Device::Load, Device::Save);
        state.AddMemoryChunk("EMPTY", nullptr, 0);
        Fill(1);
    }
    // In place: the chunks point at these buffers.
    void Fill(uint8_t seed) {
        Bytes r = Pattern(ram.size(), seed), g = Pattern(regs.size(), static_cast<uint8_t>(seed + 50));
        std::copy(r.begin(), r.end(), ram.begin());
        std::copy(g.begin(), g.end(), regs.begin());
        device.state = Pattern(24, static_cast<uint8_t>(seed + 100));
    }
    std::vector<std::string> EntryNames(const char* path) {
        std::vector<std::string> names;
        unzFile zip = unzOpen(path);
        if (!zip) return names;
        for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
            char name[256] = {};
            unz_file_info info;
            unzGetCurrentFileInfo(zip, &info, name, 255, nullptr, 0, nullptr, 0);
            names.push_back(name);
        }
        unzClose(zip);
        return names;
    }
    Bytes ram = Bytes(100000), regs = Bytes(64);
    Device device;
    StateFile state;
};

TEST_F(StateFileTest, SavedStateLoadsBackByteForByte) {
    EXPECT_FALSE(std::filesystem::exists("STATES"));
    ASSERT_TRUE(state.Save(3));
    EXPECT_EQ(EntryNames("STATES/fgame3.sta"), (std::vector<std::string>{"RAM", "REGS", "DEV", "EMPTY"}));
    Bytes ram1 = ram, regs1 = regs, dev1 = device.state;
    Fill(9);
    state.Load(3);
    EXPECT_EQ(ram, ram1);
    EXPECT_EQ(regs, regs1);
    EXPECT_EQ(device.state, dev1);
    EXPECT_EQ(device.loads, 1);

    // Saving again replaces the file; the slot number is part of the name.
    Fill(20);
    Bytes ram20 = ram;
    ASSERT_TRUE(state.Save(3));
    ASSERT_TRUE(state.Save(0));
    EXPECT_TRUE(std::filesystem::exists("STATES/fgame0.sta"));
    Fill(30);
    state.Load(3);
    EXPECT_EQ(ram, ram20);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator("STATES")) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);  // no temporary files left
    EXPECT_FALSE(state.Save(10));
    EXPECT_FALSE(state.Save(-1));
}

TEST_F(StateFileTest, EntriesMatchByNameInAnyOrderAndCase) {
    Bytes r = Pattern(ram.size(), 7), g = Pattern(regs.size(), 8), d = Pattern(24, 9);
    WriteZip("STATES/fgame5.sta",
             {{"unknown", Pattern(5000, 1)}, {"dev", d}, {"Regs", g}, {"ram", r}, {"RAM", Pattern(10, 0)}});
    Fill(1);
    state.Load(5);
    EXPECT_EQ(ram, r);  // the first entry of that name
    EXPECT_EQ(regs, g);
    EXPECT_EQ(device.state, d);
}

TEST_F(StateFileTest, ShortEntriesFillOnlyTheirLength) {
    WriteZip("STATES/fgame2.sta",
             {{"RAM", Pattern(10, 7)}, {"REGS", Pattern(200, 8)}, {"DEV", Pattern(4, 9)}});
    Bytes ramBefore = ram, devBefore = device.state;
    state.Load(2);
    EXPECT_EQ(Bytes(ram.begin(), ram.begin() + 10), Pattern(10, 7));
    EXPECT_EQ(Bytes(ram.begin() + 10, ram.end()), Bytes(ramBefore.begin() + 10, ramBefore.end()));
    EXPECT_EQ(regs, Pattern(64, 8));  // a longer entry fills the chunk and no more
    // The callback sees its own bytes past the short entry.
    Bytes dev = devBefore;
    std::memcpy(dev.data(), Pattern(4, 9).data(), 4);
    EXPECT_EQ(device.state, dev);
}

TEST_F(StateFileTest, MissingOrDamagedFilesChangeNothing) {
    Bytes ram1 = ram, regs1 = regs, dev1 = device.state;
    state.Load(7);  // never saved
    EXPECT_TRUE(std::filesystem::is_directory("STATES"));
    WriteFile("STATES/fgame8.sta", Pattern(3000, 4));
    state.Load(8);
    WriteZip("STATES/fgame9.sta", {{"OTHER", Pattern(64, 1)}});
    state.Load(9);
    EXPECT_EQ(ram, ram1);
    EXPECT_EQ(regs, regs1);
    EXPECT_EQ(device.state, dev1);
    EXPECT_EQ(device.loads, 0);
}

TEST_F(StateFileTest, UnknownChunkKindsAreSkipped) {
    state.AddChunk(7, "ODD", regs.data(), 64, nullptr, nullptr);
    ASSERT_TRUE(state.Save(1));
    EXPECT_EQ(EntryNames("STATES/fgame1.sta"), (std::vector<std::string>{"RAM", "REGS", "DEV", "EMPTY"}));
    state.Begin("fgame");
    EXPECT_TRUE(state.chunks.empty());
}

TEST_F(StateFileTest, FailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(state.Save(4));
    Bytes good = ReadFile("STATES/fgame4.sta");
    // A file size limit stands for a full disk: the new archive cannot be completed.
    std::mt19937 random(12345);  // data that does not compress
    for (uint8_t& byte : ram) byte = static_cast<uint8_t>(random());
    bool saved, nvram;
    std::string console;
    {
        FileSizeLimit fullDisk(4096);
        ASSERT_TRUE(fullDisk.Set());
        testing::internal::CaptureStderr();
        saved = state.Save(4);
        nvram = WriteNvramFile("fgame", ram.data(), 65536, StandardErrorConsole());
        console = testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(nvram);
    EXPECT_EQ(console,
              "Unable to write STATES/fgame4.sta: File too large\n"
              "Unable to write NVDATA/fgame.DAT: File too large\n");
    EXPECT_EQ(ReadFile("STATES/fgame4.sta"), good);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator("STATES")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(std::filesystem::exists("NVDATA/fgame.DAT"));
}

TEST_F(StateFileTest, LoadSaysWhatItFound) {
    EXPECT_EQ(state.Load(2), StateLoadResult::Empty);
    ASSERT_TRUE(state.Save(2));
    EXPECT_EQ(state.Load(2), StateLoadResult::Loaded);
    WriteZip("STATES/fgame3.sta", {{"OTHER", Pattern(8, 1)}});
    EXPECT_EQ(state.Load(3), StateLoadResult::Loaded) << "an archive whose entries no chunk has";
    EXPECT_EQ(state.Load(11), StateLoadResult::Empty);
}

// A file that cannot be used in full is refused in full: every entry is read to its end and
// checked before anything changes, so the chunks keep every byte they had.
TEST_F(StateFileTest, DamagedFilesChangeNothing) {
    const Bytes r = Pattern(ram.size(), 7), g = Pattern(regs.size(), 8), d = Pattern(24, 9);
    WriteZip("good.zip", {{"RAM", r}, {"REGS", g}, {"DEV", d}});
    const Bytes good = ReadFile("good.zip");
    // The local headers in order: RAM's data starts at 30 + 3, REGS' header follows it.
    const uint32_t ramPacked = good[18] | good[19] << 8 | good[20] << 16 | good[21] << 24;
    Bytes ramBroken = good;
    for (uint32_t i = 33 + ramPacked / 2; i < 33 + ramPacked / 2 + 8; ++i) ramBroken[i] ^= 0x5A;
    Bytes regsCrc = good;
    const size_t regsHeader = 33 + ramPacked;
    ASSERT_EQ(regsCrc[regsHeader + 2], 3);
    regsCrc[regsHeader + 14] ^= 1;  // the local header's CRC-32, then the directory's
    for (size_t i = regsHeader + 30; i + 20 <= regsCrc.size(); ++i)
        if (regsCrc[i] == 'P' && regsCrc[i + 1] == 'K' && regsCrc[i + 2] == 1 && regsCrc[i + 3] == 2 &&
            regsCrc[i + 46] == 'R' && regsCrc[i + 47] == 'E')
            regsCrc[i + 16] ^= 1;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"RAM breaks half way", [&] { WriteFile("STATES/fgame6.sta", ramBroken); }, "entry RAM is damaged"},
        {"a later entry fails its CRC", [&] { WriteFile("STATES/fgame6.sta", regsCrc); },
         "entry REGS is damaged"},
        {"an entry far longer than its chunk",
         [&] {
             WriteZip("STATES/fgame6.sta", {{"RAM", r}, {"REGS", Pattern(65537, 1)}});
         },
         "entry REGS is larger than any state"},
        {"not an archive", [&] { WriteFile("STATES/fgame6.sta", Pattern(3000, 4)); }, "not a zip archive"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo("STATES/fgame6.sta", 0600), 0); }, "not a regular file"},
        {"a folder", [&] { std::filesystem::create_directories("STATES/fgame6.sta"); }, "not a regular file"},
    };
    alarm(60);  // a FIFO opened for reading the ordinary way would wait for ever
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("STATES");
        std::filesystem::create_directory("STATES");
        c.make();
        Fill(1);
        const Bytes ram1 = ram, regs1 = regs, dev1 = device.state;
        testing::internal::CaptureStderr();
        EXPECT_EQ(state.Load(6), StateLoadResult::Unreadable);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Unable to read STATES/fgame6.sta: ") + c.problem + "\n");
        EXPECT_EQ(ram, ram1);
        EXPECT_EQ(regs, regs1);
        EXPECT_EQ(device.state, dev1);
        EXPECT_EQ(device.loads, 0);
    }
    alarm(0);
    // What the format lets differ still loads: a longer entry within bounds fills its chunk.
    std::filesystem::remove_all("STATES/fgame6.sta");
    WriteZip("STATES/fgame6.sta", {{"regs", Pattern(65536, 3)}});
    EXPECT_EQ(state.Load(6), StateLoadResult::Loaded);
    EXPECT_EQ(regs, Pattern(64, 3));
}

TEST_F(StateFileTest, WritesThatCannotBeMadeSayWhy) {
    WriteFile("STATES", Pattern(10, 1));  // files where the folders should be
    WriteFile("NVDATA", Pattern(10, 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(state.Save(1));
    EXPECT_FALSE(WriteNvramFile("fgame", ram.data(), 100, StandardErrorConsole()));
    std::filesystem::remove("STATES");
    std::filesystem::create_directory("STATES");
    ASSERT_EQ(mkfifo("STATES/fgame2.sta", 0600), 0);
    EXPECT_FALSE(state.Save(2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to write STATES/fgame1.sta: Not a directory\n"
              "Unable to write NVDATA/fgame.DAT: Not a directory\n"
              "Unable to write STATES/fgame2.sta: not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_fifo("STATES/fgame2.sta"))
        << "what is not a regular file is not replaced";
}

TEST_F(StateFileTest, AMillionEntriesLoad) {
    const Bytes r = Pattern(ram.size(), 40), g = Pattern(regs.size(), 41), d = Pattern(24, 42);
    WriteManyEntryZip("STATES/fgame7.sta", 1000000, {{"dev", d}, {"REGS", g}, {"Ram", r}});
    EXPECT_EQ(state.Load(7), StateLoadResult::Loaded);
    EXPECT_EQ(ram, r);
    EXPECT_EQ(regs, g);
    EXPECT_EQ(device.state, d);
}

// Saves killed at many points: the slot always holds one whole state (the old or the new),
// and the next start removes whatever temporary file the kill left. Unnamed files leave none
// but in the instant between being linked in and renamed over the old file.
TEST_F(StateFileTest, AKilledSaveLeavesAWholeFileAndNothingThatOutlivesTheNextStart) {
    Bytes big(1 << 20);  // a chunk that takes a while to deflate
    state.AddMemoryChunk("BIG", big.data(), static_cast<uint32_t>(big.size()));
    auto Version = [&](uint32_t seed) {
        Fill(static_cast<uint8_t>(seed));
        std::mt19937 random(seed & 0xFF);
        for (uint8_t& byte : big) byte = static_cast<uint8_t>(random());
    };
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "named files");
        state.unnamedFiles = unnamed;
        std::filesystem::remove_all("STATES");
        Version(0);
        ASSERT_TRUE(state.Save(4));
        int leftBehind = 0;
        for (int kill = 0; kill < 24; ++kill) {
            // The child says when its first save is done, so that every kill falls while it
            // saves again and again, however busy the machine is.
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(ready[0]);
                // Two versions made beforehand, taken in turn: making one (a million random
                // bytes) takes longer than saving it in an unoptimised build, and the kills
                // would then fall between the saves.
                Bytes made[2];
                for (uint32_t seed : {1u, 2u}) {
                    Version(seed);
                    made[seed - 1] = big;
                }
                for (uint32_t n = 1;; ++n) {
                    const uint32_t seed = 2 - n % 2;
                    Fill(static_cast<uint8_t>(seed));
                    std::copy(made[seed - 1].begin(), made[seed - 1].end(), big.begin());  // in place
                    state.Save(4);
                    if (n == 1 && write(ready[1], "s", 1) != 1) _exit(1);
                }
            }
            close(ready[1]);
            char started = 0;
            ASSERT_EQ(read(ready[0], &started, 1), 1);
            close(ready[0]);
            usleep(static_cast<useconds_t>(2000 + kill * 2711 % 20000));
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            int others = 0;
            for (auto& entry : std::filesystem::directory_iterator("STATES"))
                others += entry.path().filename() != "fgame4.sta";
            leftBehind += others > 0;
            RemoveStaleReplacements(STATES_FOLDER, ".sta");
            int files = 0;
            for (auto& entry : std::filesystem::directory_iterator("STATES"))
                files += entry.is_regular_file();
            EXPECT_EQ(files, 1) << "after kill " << kill;
            Version(250);
            ASSERT_EQ(state.Load(4), StateLoadResult::Loaded) << "after kill " << kill;
            const uint32_t seed = ram[0];  // each version fills every chunk from its seed
            Bytes expected = big;
            Version(seed);
            EXPECT_EQ(expected, big) << "after kill " << kill;
        }
        if (unnamed)
            EXPECT_LE(leftBehind, 1);
        else
            EXPECT_GT(leftBehind, 0) << "the kills fell between saves only";
    }
}

using NvramTest = TempDirTest;

TEST_F(NvramTest, WrittenByOneRunReadByTheNext) {
    std::filesystem::create_directory("NVDATA");
    Bytes sram = Pattern(65536, 3);
    ASSERT_TRUE(WriteNvramFile("fgame", sram.data(), 65536, StandardErrorConsole()));
    unzFile zip = unzOpen("NVDATA/fgame.DAT");
    ASSERT_NE(zip, nullptr);
    unz_global_info global;
    unzGetGlobalInfo(zip, &global);
    EXPECT_EQ(global.number_entry, 1u);
    unzGoToFirstFile(zip);
    unz_file_info info;
    char name[256] = {};
    unzGetCurrentFileInfo(zip, &info, name, 255, nullptr, 0, nullptr, 0);
    EXPECT_STREQ(name, "SRAM");
    EXPECT_EQ(info.uncompressed_size, 65536u);
    EXPECT_EQ(info.compression_method, 8u);
    unzClose(zip);

    Bytes next(65536, 0);
    ReadNvramFile("fgame", next.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(next, sram);
    ReadNvramFile("FGAME", next.data(), 65536,
                  StandardErrorConsole());  // no such file (names are as written): no change
    EXPECT_EQ(next, sram);
}

TEST_F(NvramTest, MissingShortOrOtherEntriesLeaveTheRest) {
    Bytes sram = Pattern(65536, 5);
    Bytes before = sram;
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());  // no file
    EXPECT_EQ(sram, before);
    WriteZip("NVDATA/fgame.DAT", {{"OTHER", Pattern(65536, 1)}});
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(sram, before);
    WriteZip("NVDATA/fgame.DAT", {{"sram", Pattern(100, 9)}});
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(Bytes(sram.begin(), sram.begin() + 100), Pattern(100, 9));
    EXPECT_EQ(Bytes(sram.begin() + 100, sram.end()), Bytes(before.begin() + 100, before.end()));
    WriteFile("NVDATA/fgame.DAT", Pattern(900, 2));  // not an archive
    Bytes now = sram;
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(sram, now);
}

// A file at the NVRAM path that cannot be read whole is kept aside before anything can
// overwrite it; the SRAM keeps what it holds.
TEST_F(NvramTest, AnUnreadableFileIsKeptAside) {
    WriteZip("sram.zip", {{"SRAM", Pattern(65536, 1)}});
    const Bytes archive = ReadFile("sram.zip");
    Bytes damaged = archive;
    for (size_t i = 40; i < 48; ++i) damaged[i] ^= 0x5A;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"random bytes", [] { WriteFile("NVDATA/fgame.DAT", Pattern(65536, 9)); }, "not a zip archive"},
        {"a truncated archive",
         [&] {
             WriteFile("NVDATA/fgame.DAT", Bytes(archive.begin(), archive.begin() + archive.size() - 30));
         },
         "not a zip archive"},
        {"no SRAM entry",
         [] {
             WriteZip("NVDATA/fgame.DAT", {{"OTHER", Pattern(65536, 2)}});
         },
         "no SRAM entry"},
        {"a damaged entry", [&] { WriteFile("NVDATA/fgame.DAT", damaged); }, "its SRAM entry is damaged"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("NVDATA/fgame.DAT", 0600), 0); }, "not a regular file"},
    };
    alarm(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("NVDATA");
        std::filesystem::create_directory("NVDATA");
        c.make();
        const bool fifo = std::filesystem::is_fifo("NVDATA/fgame.DAT");
        const Bytes before = fifo ? Bytes() : ReadFile("NVDATA/fgame.DAT");
        Bytes sram = Pattern(65536, 5);
        testing::internal::CaptureStderr();
        ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("NVDATA/fgame.DAT is unreadable (") +
                                                              c.problem +
                                                              "); kept as NVDATA/fgame.DAT.unreadable\n");
        EXPECT_EQ(sram, Pattern(65536, 5));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("NVDATA/fgame.DAT")));
        if (fifo)
            EXPECT_TRUE(std::filesystem::is_fifo("NVDATA/fgame.DAT.unreadable"));
        else
            EXPECT_EQ(ReadFile("NVDATA/fgame.DAT.unreadable"), before);
    }
    alarm(0);
    // A second one does not take the first one's name; a good file is read and stays.
    WriteFile("NVDATA/fgame.DAT", Pattern(100, 3));
    testing::internal::CaptureStderr();
    Bytes sram(65536);
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "NVDATA/fgame.DAT is unreadable (not a zip archive); kept as NVDATA/fgame.DAT.unreadable.1\n");
    WriteFile("NVDATA/fgame.DAT", archive);
    ReadNvramFile("fgame", sram.data(), 65536, StandardErrorConsole());
    EXPECT_EQ(sram, Pattern(65536, 1));
    EXPECT_EQ(ReadFile("NVDATA/fgame.DAT"), archive);
}

}  // namespace
