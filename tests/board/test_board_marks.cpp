// Marks on the board's state (core/state_pages.h), held to whole copies of it: what a mark gives
// back, what a difference goes back to, what the rewind buffer steps back to and what the state
// hash says are what whole snapshots say, over frames of the demo (the processor's stores, the
// blitter's drawing) with DMA transfers, stores at the ends of pages, register and host writes,
// a reset and state loads in between.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board_peripherals.h"
#include "board/board_regions.h"
#include "core/state_pages.h"
#include "session/rewind_buffer.h"
#include "tests/board/demo_board.h"

namespace {

class BoardMarks : public DemoBoardTest {};

std::vector<uint8_t> Snapshot(const BoardMachine& board) {
    std::vector<uint8_t> out(board.SnapshotSize());
    board.SaveSnapshot(out.data());
    return out;
}

// A transfer of `count` words on DMA channel 0, started by a store to DmaControl as a program
// starts one.
void Dma(BoardMachine& board, uint32_t source, uint32_t dest, uint32_t count) {
    AddressSpace& s = board.space;
    const uint32_t base = SYSTEM_REGISTERS_REGION.first;
    s.Write32(base + REG_DMA_SOURCE, source);
    s.Write32(base + REG_DMA_DEST, dest);
    s.Write32(base + REG_DMA_COUNT, count);
    s.Write32(base + REG_DMA_CONTROL, (s.Read32(base + REG_DMA_CONTROL) ^ DMA_START) | 2);
}

// Writes of every kind but the frames' own, different each round.
void WriteAround(BoardMachine& board, uint32_t round) {
    AddressSpace& s = board.space;
    board.BatteryMemory()[7 + round] ^= 0xFF;
    Dma(board, MAIN_RAM_REGION.first + 0x100, FRAME_MEMORY_REGION.first + 0x20000 * round, 0x400);
    // Across a 64 KB page of texture memory, and a store in a page's last bytes.
    Dma(board, FRAME_MEMORY_REGION.first, TEXTURE_MEMORY_REGION.first + 0x7FFF0 + 0x10000 * round, 0x100);
    s.Write32(MAIN_RAM_REGION.first + 0x1FFFE + 0x10000 * round, 0xA5C30000 + round);
    s.Write8(SRAM_REGION.first + 123 + round, uint8_t(0x40 + round));
    // Register pages past the devices' own.
    s.Write32(SYSTEM_REGISTERS_REGION.first + 0x8000 + 4 * round, round);
    s.Write32(VIDEO_REGISTERS_REGION.first + 0x4000 + 4 * round, round);
    s.Write16(SOUND_REGISTERS_REGION.first + 0x3000 + 2 * round, uint16_t(round));
}

// A mark gives back exactly the state it was set at, whatever wrote since and however many
// marks are set; a state file loaded and a snapshot loaded count as writes like any other.
TEST_F(BoardMarks, AMarkGivesBackTheStateItWasSetAt) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 55);
    BoardMachine& board = *d.board;
    for (int f = 0; f < 40; ++f) d.Frame();
    ASSERT_TRUE(d.host.stateFile.Save(1));
    const std::vector<uint8_t> early = Snapshot(board);
    WriteAround(board, 0);
    StateMark first, second;
    const std::vector<uint8_t> atFirst = Snapshot(board);
    ASSERT_TRUE(board.SetMark(first));
    for (uint32_t round = 1; round <= 3; ++round) {
        for (int f = 0; f < 8; ++f) d.Frame();
        WriteAround(board, round);
    }
    const std::vector<uint8_t> atSecond = Snapshot(board);
    ASSERT_TRUE(board.SetMark(second));
    ASSERT_NE(atSecond, atFirst);
    for (int f = 0; f < 10; ++f) d.Frame();
    board.Reset();
    for (int f = 0; f < 5; ++f) d.Frame();
    ASSERT_EQ(d.host.stateFile.Load(1), StateLoadResult::Loaded);
    for (int f = 0; f < 3; ++f) d.Frame();
    ASSERT_TRUE(board.LoadSnapshot(early.data(), static_cast<uint32_t>(early.size())));
    WriteAround(board, 4);

    ASSERT_TRUE(board.LoadMark(second));
    EXPECT_TRUE(Snapshot(board) == atSecond);
    ASSERT_TRUE(board.LoadMark(first));
    EXPECT_TRUE(Snapshot(board) == atFirst);
    // The first going back was a write like any other: the second mark still holds its state.
    ASSERT_TRUE(board.LoadMark(second));
    EXPECT_TRUE(Snapshot(board) == atSecond);
    // Set again where the machine stands, it holds that state from then on.
    for (int f = 0; f < 4; ++f) d.Frame();
    const std::vector<uint8_t> again = Snapshot(board);
    ASSERT_TRUE(board.SetMark(first));
    for (int f = 0; f < 4; ++f) d.Frame();
    ASSERT_TRUE(board.LoadMark(first));
    EXPECT_TRUE(Snapshot(board) == again);

    // Only what was written since is kept: far less than the state.
    StateMark third;
    ASSERT_TRUE(board.SetMark(third));
    for (int f = 0; f < 4; ++f) d.Frame();
    EXPECT_LT(third.BytesHeld(), board.SnapshotSize() / 8);
    // A mark of another board holds nothing for this one.
    DemoBoard other(bios, 1000);
    EXPECT_FALSE(other.board->LoadMark(first));
}

// The difference from a later state back to a mark, applied to that state, is the mark's state,
// and it holds the bytes that differ, not the pages written.
TEST_F(BoardMarks, ADifferenceGoesBackToTheMark) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 30);
    BoardMachine& board = *d.board;
    for (int f = 0; f < 20; ++f) d.Frame();
    StateMark mark;
    const std::vector<uint8_t> atMark = Snapshot(board);
    ASSERT_TRUE(board.SetMark(mark));
    for (int f = 0; f < 16; ++f) d.Frame();
    WriteAround(board, 2);
    std::vector<uint8_t> difference;
    ASSERT_TRUE(board.MarkDifference(mark, difference));
    EXPECT_LT(difference.size(), mark.BytesHeld());
    ASSERT_TRUE(board.ApplyDifference(difference));
    EXPECT_TRUE(Snapshot(board) == atMark);
    // One of another kind is refused, and changes nothing.
    std::vector<uint8_t> broken = difference;
    broken.resize(broken.size() - 1);
    EXPECT_FALSE(board.ApplyDifference(broken));
    EXPECT_TRUE(Snapshot(board) == atMark);
}

// Stepping back through the rewind history gives every point's state as a whole copy taken
// there had it, and loading an older point leaves the history as it was.
TEST_F(BoardMarks, RewindStepsBackToTheStatesItsPointsWereTakenAt) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 25);
    BoardMachine& board = *d.board;
    std::vector<uint8_t> picture(320 * 240 * 2);
    RewindBuffer rewind;
    ASSERT_TRUE(rewind.Start(board, picture.size(), 256ull << 20, 4));
    ASSERT_TRUE(rewind.TakePoint(board, picture.data()));
    std::vector<std::vector<uint8_t>> points = {Snapshot(board)};
    for (int f = 1; f <= 24; ++f) {
        d.Frame();
        if (f % 5 == 0) WriteAround(board, uint32_t(f / 5));
        picture[size_t(f)] = uint8_t(f);
        if (!rewind.FrameRun(RewindFrameInput{})) continue;
        ASSERT_TRUE(rewind.TakePoint(board, picture.data()));
        points.push_back(Snapshot(board));
    }
    ASSERT_EQ(rewind.Points(), points.size());
    std::vector<RewindFrameInput> after;
    ASSERT_TRUE(rewind.LoadOlder(board, 3, after));
    EXPECT_TRUE(Snapshot(board) == points[points.size() - 4]);
    ASSERT_TRUE(rewind.ReloadNewest(board));
    EXPECT_TRUE(Snapshot(board) == points.back());
    std::vector<uint8_t> shown(picture.size());
    for (size_t point = points.size() - 1; point-- > 0;) {
        ASSERT_TRUE(rewind.StepBack(board, shown.data(), after)) << point;
        EXPECT_TRUE(Snapshot(board) == points[point]) << point;
        EXPECT_EQ(shown[4 * point], 4 * point) << point;
    }
    EXPECT_FALSE(rewind.StepBack(board, shown.data(), after));
}

// A point's picture that the framebuffer holds is not kept but read from there again, exactly,
// once the board is back at the point; the others are kept as before, in the same history.
TEST_F(BoardMarks, RewindReadsAPictureTheFramebufferShowsBackFromThere) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 25);
    BoardMachine& board = *d.board;
    const auto shownNow = [&] {
        const FrameTexture& t = *board.video.frameTexture;
        return PictureRows{static_cast<const uint8_t*>(t.source), size_t(t.sourcePitch), 320, 240};
    };
    RewindBuffer fromFramebuffer, kept;
    ASSERT_TRUE(fromFramebuffer.Start(board, PICTURE_PIXELS * 2, 256ull << 20, 4));
    ASSERT_TRUE(kept.Start(board, PICTURE_PIXELS * 2, 256ull << 20, 4));
    std::vector<uint16_t> picture(PICTURE_PIXELS);
    std::vector<std::vector<uint16_t>> pictures;
    std::vector<std::vector<uint8_t>> points;
    for (int f = 0; f <= 40; ++f) {
        if (f > 0) {
            d.Frame();
            ASSERT_NE(board.video.frameTexture->source, nullptr);
            const bool due = fromFramebuffer.FrameRun(RewindFrameInput{});
            ASSERT_EQ(kept.FrameRun(RewindFrameInput{}), due);
            if (!due) continue;
        }
        // Every third point's picture is not the framebuffer's: one drawn over, kept whole.
        const PictureRows rows = shownNow();
        CopyPictureRows(rows, picture.data());
        if (points.size() % 3 == 2) picture[321] ^= 0x1234;
        ASSERT_TRUE(fromFramebuffer.TakePoint(board, picture.data(), &rows));
        ASSERT_TRUE(kept.TakePoint(board, picture.data()));
        pictures.push_back(picture);
        points.push_back(Snapshot(board));
    }
    ASSERT_EQ(fromFramebuffer.Points(), points.size());
    EXPECT_LT(fromFramebuffer.BytesHeld() + 4 * PICTURE_PIXELS, kept.BytesHeld());
    kept.Stop();

    std::vector<uint16_t> shown(PICTURE_PIXELS);
    std::vector<RewindFrameInput> after;
    for (size_t point = points.size() - 1; point-- > 0;) {
        ASSERT_TRUE(fromFramebuffer.StepBack(board, shown.data(), after)) << point;
        EXPECT_TRUE(Snapshot(board) == points[point]) << point;
        EXPECT_TRUE(shown == pictures[point]) << point;
    }
}

// The state hash is made of the pages' hashes, each made again only once its page was written:
// the same state hashes the same whatever came before, and a write anywhere changes it.
TEST_F(BoardMarks, TheStateHashIsTheStatesWhateverItsHistory) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 35);
    BoardMachine& board = *d.board;
    for (int f = 0; f < 30; ++f) d.Frame();
    const uint64_t before = board.StateHash();
    for (int f = 0; f < 12; ++f) d.Frame();
    WriteAround(board, 1);
    const uint64_t hash = board.StateHash();
    EXPECT_NE(hash, before);

    DemoBoard fresh(bios, 1000);
    const std::vector<uint8_t> state = Snapshot(board);
    ASSERT_TRUE(fresh.board->LoadSnapshot(state.data(), static_cast<uint32_t>(state.size())));
    EXPECT_EQ(fresh.board->StateHash(), hash);
    // One byte through the page tables, then back: another hash, then the same again.
    const uint32_t at = MAIN_RAM_REGION.first + 0x345678;
    const uint8_t byte = fresh.board->space.Read8(at);
    fresh.board->space.Write8(at, uint8_t(byte ^ 1));
    EXPECT_NE(fresh.board->StateHash(), hash);
    fresh.board->space.Write8(at, byte);
    EXPECT_EQ(fresh.board->StateHash(), hash);
    // And the same frames from the same state give the same hashes.
    for (int f = 0; f < 6; ++f) {
        d.Frame();
        fresh.Frame();
    }
    EXPECT_EQ(fresh.board->StateHash(), board.StateHash());
}

}  // namespace
