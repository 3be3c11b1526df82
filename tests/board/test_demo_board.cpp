// The demo BIOS on whole boards: two boards side by side, and snapshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/machine_alloc.h"
#include "platform/clock.h"
#include "tests/board/demo_board.h"

namespace {

class DemoBoards : public DemoBoardTest {};

TEST_F(DemoBoards, SideBySideEachRunsAsItDoesAlone) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE) << "the build makes the demo BIOS";
    constexpr int FRAMES = 90;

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

// A snapshot taken between frames and loaded later gives, from there on, the same pictures
// and sound as the run that took it.
TEST_F(DemoBoards, ASnapshotReplaysTheSameFrames) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 70);  // the coin falls after the snapshot
    for (int f = 0; f < 60; ++f) d.Frame();
    std::vector<uint8_t> snapshot(d.board->SnapshotSize());
    ASSERT_GT(snapshot.size(), 3 * MAIN_RAM_SIZE);
    d.board->SaveSnapshot(snapshot.data());
    const size_t mixedAt = d.host.mixedLeft.size();
    for (int f = 0; f < 30; ++f) d.Frame();
    const std::vector<uint64_t> pictures(d.pictures.begin() + 60, d.pictures.end());
    const std::vector<int16_t> sound(d.host.mixedLeft.begin() + mixedAt, d.host.mixedLeft.end());

    // Somewhere else meanwhile: a reset and other frames.
    d.board->Reset();
    for (int f = 0; f < 5; ++f) d.Frame();
    ASSERT_TRUE(d.board->LoadSnapshot(snapshot.data(), static_cast<uint32_t>(snapshot.size())));
    d.frame = 60;
    d.pictures.clear();
    d.host.mixedLeft.clear();
    for (int f = 0; f < 30; ++f) d.Frame();
    EXPECT_EQ(d.pictures, pictures);
    EXPECT_EQ(d.host.mixedLeft, sound);
}

// What is not a snapshot of this board is refused before anything changes.
TEST_F(DemoBoards, ABlockThatIsNotASnapshotChangesNothing) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 1000);
    for (int f = 0; f < 10; ++f) d.Frame();
    const uint32_t size = d.board->SnapshotSize();
    std::vector<uint8_t> good(size), before(size), after(size);
    d.board->SaveSnapshot(good.data());
    for (int f = 0; f < 3; ++f) d.Frame();
    d.board->SaveSnapshot(before.data());

    auto refused = [&](std::vector<uint8_t> block, uint32_t length) {
        const bool loaded = d.board->LoadSnapshot(block.data(), length);
        d.board->SaveSnapshot(after.data());
        return !loaded && after == before;
    };
    EXPECT_TRUE(refused(good, size - 1)) << "short";
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_TRUE(refused(longer, size + 1)) << "long";
    std::vector<uint8_t> magic = good;
    magic[0] ^= 1;
    EXPECT_TRUE(refused(magic, size)) << "not a snapshot";
    std::vector<uint8_t> version = good;
    version[4] ^= 1;
    EXPECT_TRUE(refused(version, size)) << "another version";
    // Latched texture sides are powers of two from 8 to 1024; the blitter's block follows
    // the cpu, storage and clock blocks.
    BlitterState wide = d.board->blitter.state;
    wide.textureWidth = 3000;
    std::vector<uint8_t> latched = good;
    const size_t blitterAt = 12 + 64 + SRAM_SIZE + 3 * REGISTER_BLOCK_SIZE + 16 + 3 + sizeof(SerialClock);
    std::memcpy(latched.data() + blitterAt, &wide, sizeof wide);
    EXPECT_TRUE(refused(latched, size)) << "implausible blitter state";
    EXPECT_TRUE(d.board->LoadSnapshot(good.data(), size));
}

}  // namespace
