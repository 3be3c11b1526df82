// The demo BIOS on whole boards: two boards side by side, and snapshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/state_visitor.h"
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
    std::memcpy(&coinsA, a.board->memory.mainRam.get() + 0x10, 4);
    std::memcpy(&coinsB, b.board->memory.mainRam.get() + 0x10, 4);
    EXPECT_EQ(coinsA, 0u);
    EXPECT_EQ(coinsB, 1u);
}

// What a front end does with a machine, one step of a test's script.
struct Step {
    enum Kind { Frames, TakeSnapshot, LoadSnapshot, SaveState, LoadState, Unload, Load } kind;
    int count = 0;  // Frames: how many; SaveState, LoadState: the slot
};

// A machine going through its script one step at a time; everything it shows, plays and
// keeps is recorded, so that two runs of the script can be compared.
struct ScriptedBoard {
    DemoBoard demo;
    std::vector<Step> script;
    size_t next = 0;
    std::vector<uint8_t> snapshot;
    std::vector<uint64_t> pictures;  // of every frame, across loads
    std::vector<int16_t> sound;
    std::vector<uint32_t> counters;  // the demo's counters in main RAM after each step

    ScriptedBoard(const std::vector<uint8_t>& bios, int coin, const char* name, std::vector<Step> steps)
        : demo(bios, coin, false, name), script(std::move(steps)) {}

    bool Done() const { return next == script.size(); }
    void RunStep() {
        const Step& step = script[next++];
        BoardMachine* board = demo.board.get();
        switch (step.kind) {
        case Step::Frames:
            for (int f = 0; f < step.count; ++f) demo.Frame();
            break;
        case Step::TakeSnapshot:
            snapshot.resize(board->SnapshotSize());
            board->SaveSnapshot(snapshot.data());
            break;
        case Step::LoadSnapshot:
            ASSERT_TRUE(board->LoadSnapshot(snapshot.data(), static_cast<uint32_t>(snapshot.size())));
            break;
        case Step::SaveState:
            ASSERT_TRUE(demo.host.stateFile.Save(step.count));
            break;
        case Step::LoadState:
            ASSERT_EQ(demo.host.stateFile.Load(step.count), StateLoadResult::Loaded);
            break;
        case Step::Unload:
            demo.Unload();
            return;
        case Step::Load:
            demo.Load();
            break;
        }
        uint32_t words[6];  // frames, interrupts, coins and the boot counter (from NVRAM)
        std::memcpy(words, demo.board->memory.mainRam.get() + 4, sizeof words);
        counters.insert(counters.end(), std::begin(words), std::end(words));
    }
    void Finish() {
        pictures = demo.pictures;
        sound = demo.host.mixedLeft;
    }
};

// Two machines in one process load, run, save and load states and snapshots, unload and
// load again, their steps taken in turn, and each does exactly what it does alone: nothing
// of one (memory, devices, ROM regions, files of its romset) is the other's. Under the
// sanitizers a block freed by the other's unload would be a use after free.
TEST_F(DemoBoards, TwoMachinesInterleavedEachRunAsAlone) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    using S = Step;
    const std::vector<Step> scriptA = {{S::Frames, 20}, {S::TakeSnapshot}, {S::SaveState, 1},
                                       {S::Frames, 15}, {S::Frames, 10},   {S::LoadSnapshot},
                                       {S::Frames, 25}, {S::LoadState, 1}, {S::Frames, 10},
                                       {S::Unload},     {S::Load},         {S::Frames, 12}};
    const std::vector<Step> scriptB = {{S::Frames, 12},   {S::Unload},       {S::Load},
                                       {S::Frames, 30},   {S::SaveState, 2}, {S::TakeSnapshot},
                                       {S::Frames, 8},    {S::LoadState, 2}, {S::Frames, 9},
                                       {S::LoadSnapshot}, {S::Frames, 14},   {S::Unload}};
    auto fresh = [] { std::filesystem::remove_all("NVDATA"), std::filesystem::remove_all("STATES"); };

    fresh();
    ScriptedBoard aloneA(bios, 1000, "boarda", scriptA);
    while (!aloneA.Done()) aloneA.RunStep();
    aloneA.Finish();
    fresh();
    ScriptedBoard aloneB(bios, 6, "boardb", scriptB);
    while (!aloneB.Done()) aloneB.RunStep();
    aloneB.Finish();
    ASSERT_NE(aloneA.pictures, aloneB.pictures) << "the coin makes the runs differ";

    fresh();
    ScriptedBoard a(bios, 1000, "boarda", scriptA), b(bios, 6, "boardb", scriptB);
    while (!a.Done() || !b.Done()) {
        if (!b.Done()) b.RunStep();
        if (!a.Done()) a.RunStep();
    }
    a.Finish();
    b.Finish();
    EXPECT_EQ(a.pictures, aloneA.pictures);
    EXPECT_EQ(a.sound, aloneA.sound);
    EXPECT_EQ(a.counters, aloneA.counters);
    EXPECT_EQ(b.pictures, aloneB.pictures);
    EXPECT_EQ(b.sound, aloneB.sound);
    EXPECT_EQ(b.counters, aloneB.counters);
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
    // Latched texture sides are powers of two from 8 to 1024; the blitter's piece is where
    // the board's walk puts it, after the 12-byte header.
    BlitterState wide = d.board->video.blitter.state;
    wide.textureWidth = 3000;
    std::vector<uint8_t> latched = good;
    struct Finder : StateVisitor {
        const void* piece;
        size_t offset = 12;
        bool found = false;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            if (data == piece) found = true;
            if (!found) offset += size;
        }
    } finder;
    finder.piece = &d.board->video.blitter.state;
    d.board->Serialize(finder);
    ASSERT_TRUE(finder.found);
    std::memcpy(latched.data() + finder.offset, &wide, sizeof wide);
    EXPECT_TRUE(refused(latched, size)) << "implausible blitter state";
    EXPECT_TRUE(d.board->LoadSnapshot(good.data(), size));
}

}  // namespace
