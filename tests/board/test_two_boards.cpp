// Two boards in one process: each gives the pictures and sound it gives alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/machine_alloc.h"
#include "host/platform/clock.h"
#include "tests/board/demo_board.h"

namespace {

// Runs two demo boards alone and then in turns, frame by frame, and expects the same pictures and
// sound both times, so state shared between boards would show up as a difference. The fixture
// gives the test a fixed clock and an empty working folder, and takes both away afterwards.
class TwoBoards : public ::testing::Test {
protected:
    std::filesystem::path folder, previous;
    void SetUp() override {
        previous = std::filesystem::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("velkor_two_boards_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "NVDATA");
        std::filesystem::current_path(folder);
        SetLocalTimeSource(FixedTime);
    }
    void TearDown() override {
        SetLocalTimeSource(nullptr);
        MachineFreeAll();
        // Leaves the folder before deleting it, so the process is not left in a directory that is
        // gone.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

TEST_F(TwoBoards, SideBySideEachRunsAsItDoesAlone) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE) << "the build makes the demo BIOS";
    constexpr int FRAMES = 90;

    // The coin of the first board is set for frame 1000, past the 90 that run, so only the second
    // board gets one.
    DemoBoard aloneA(bios, 1000), aloneB(bios, 20);
    for (int f = 0; f < FRAMES; ++f) aloneA.Frame();
    for (int f = 0; f < FRAMES; ++f) aloneB.Frame();
    ASSERT_NE(aloneA.pictures, aloneB.pictures) << "the coin makes the runs differ";
    ASSERT_NE(aloneA.host.mixedLeft, aloneB.host.mixedLeft);

    DemoBoard a(bios, 1000), b(bios, 20);
    for (int f = 0; f < FRAMES; ++f) {
        a.Frame();
        b.Frame();
    }
    EXPECT_EQ(a.pictures, aloneA.pictures);
    EXPECT_EQ(b.pictures, aloneB.pictures);
    EXPECT_EQ(a.host.mixedLeft, aloneA.host.mixedLeft);
    EXPECT_EQ(a.host.mixedRight, aloneA.host.mixedRight);
    EXPECT_EQ(b.host.mixedLeft, aloneB.host.mixedLeft);
    EXPECT_EQ(b.host.mixedRight, aloneB.host.mixedRight);
    uint32_t coinsA, coinsB;
    std::memcpy(&coinsA, a.board->memory.mainRam + 0x10, 4);
    std::memcpy(&coinsB, b.board->memory.mainRam + 0x10, 4);
    EXPECT_EQ(coinsA, 0u);
    EXPECT_EQ(coinsB, 1u);
}

}  // namespace
