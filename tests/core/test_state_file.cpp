// Save states and NVRAM files: round trips, entries matched by name in any order and case,
// short and extra entries, untouched chunks, and old files kept when a write fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unzip.h>

#include <random>

#include "core/nvram.h"
#include "core/state_file.h"
#include "rom_files_fixture.h"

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
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = state.Save(4);
    bool nvram = WriteNvram("fgame", ram.data(), 65536);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(nvram);
    EXPECT_EQ(ReadFile("STATES/fgame4.sta"), good);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator("STATES")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(std::filesystem::exists("NVDATA/fgame.DAT"));
}

using NvramTest = TempDirTest;

TEST_F(NvramTest, WrittenByOneRunReadByTheNext) {
    std::filesystem::create_directory("NVDATA");
    Bytes sram = Pattern(65536, 3);
    ASSERT_TRUE(WriteNvram("fgame", sram.data(), 65536));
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
    ReadNvram("fgame", next.data(), 65536);
    EXPECT_EQ(next, sram);
    ReadNvram("FGAME", next.data(), 65536);  // no such file (names are as written): no change
    EXPECT_EQ(next, sram);
}

TEST_F(NvramTest, MissingShortOrOtherEntriesLeaveTheRest) {
    Bytes sram = Pattern(65536, 5);
    Bytes before = sram;
    ReadNvram("fgame", sram.data(), 65536);  // no file
    EXPECT_EQ(sram, before);
    WriteZip("NVDATA/fgame.DAT", {{"OTHER", Pattern(65536, 1)}});
    ReadNvram("fgame", sram.data(), 65536);
    EXPECT_EQ(sram, before);
    WriteZip("NVDATA/fgame.DAT", {{"sram", Pattern(100, 9)}});
    ReadNvram("fgame", sram.data(), 65536);
    EXPECT_EQ(Bytes(sram.begin(), sram.begin() + 100), Pattern(100, 9));
    EXPECT_EQ(Bytes(sram.begin() + 100, sram.end()), Bytes(before.begin() + 100, before.end()));
    WriteFile("NVDATA/fgame.DAT", Pattern(900, 2));  // not an archive
    Bytes now = sram;
    ReadNvram("fgame", sram.data(), 65536);
    EXPECT_EQ(sram, now);
}

}  // namespace
