// The board's one serialisation routine and the forms of state made from it: the snapshot,
// the libretro state and the state file.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "core/state_visitor.h"
#include "core/zip_reader.h"
#include "libretro/core_state.h"
#include "tests/board/demo_board.h"

namespace {

// Every piece of a board's state as its walk gives it: entry name ("" for a piece only
// snapshots keep), place and bytes.
struct Pieces : StateVisitor {
    std::vector<std::string> entries;
    std::vector<const void*> places;
    std::vector<std::vector<uint8_t>> bytes;
    void Piece(const char* entry, void* data, uint32_t size, Check) override {
        entries.push_back(entry ? entry : "");
        places.push_back(data);
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.emplace_back(p, p + size);
    }
};

Pieces Take(BoardMachine& board) {
    Pieces pieces;
    board.Serialize(pieces);
    return pieces;
}

// Random bytes in every piece; the few values with a range of their own random within it, as
// a board can hold them: the drawing engine's latched state as records can make it (a
// snapshot holding others is refused), the flash bank 0-7.
void Randomize(BoardMachine& board, uint32_t seed) {
    struct Filler : StateVisitor {
        std::mt19937 rng;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            auto* p = static_cast<uint8_t*>(data);
            for (uint32_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(rng());
        }
    } filler;
    filler.rng.seed(seed);
    board.Serialize(filler);
    BlitterState& s = board.video.blitter.state;
    s.textureWidth = static_cast<uint16_t>(8u << (filler.rng() % 8));
    s.textureHeight = static_cast<uint16_t>(8u << (filler.rng() % 8));
    s.texelFormat = static_cast<uint8_t>(filler.rng() % 4);
    s.paletteBank = static_cast<uint8_t>(filler.rng() % 16);
    s.tiled = static_cast<uint8_t>(filler.rng() % 2);
    s.paletteIndex = static_cast<uint16_t>(filler.rng() % 8192);
    s.sourceSelector = static_cast<uint8_t>(filler.rng() % 64);
    s.destinationSelector = static_cast<uint8_t>(filler.rng() % 64);
    board.memory.flashBank &= 7;
}

class BoardState : public BoardFixture {
protected:
    // A second board of the same romset and BIOS, with its own host, opened as a load opens it.
    TestHost otherHost;
    std::unique_ptr<BoardMachine> other;

    void SetUp() override {
        BoardFixture::SetUp();
        Boot();
        board->OpenSound();
        other = std::make_unique<BoardMachine>();
        other->romLoader = std::make_unique<RomLoader>();
        std::memcpy(other->romLoader->AddRegion(0, BIOS_SIZE), Bios(), BIOS_SIZE);
        other->romSet = &romSet;
        other->host = &otherHost;
        otherHost.stateFile.Begin(romSet.shortName);
        ASSERT_TRUE(other->Init());
        other->OpenSound();
    }
    void TearDown() override {
        other.reset();
        BoardFixture::TearDown();
    }
};

// Random contents in every piece go through the snapshot and through the libretro state
// and come out as they went in, on another board.
TEST_F(BoardState, EveryPieceRoundTripsThroughTheSnapshotAndTheLibretroState) {
    Randomize(*board, 1);
    const Pieces before = Take(*board);
    ASSERT_GT(before.entries.size(), 10u);

    std::vector<uint8_t> snapshot(board->SnapshotSize());
    board->SaveSnapshot(snapshot.data());
    Randomize(*other, 2);
    ASSERT_TRUE(other->LoadSnapshot(snapshot.data(), static_cast<uint32_t>(snapshot.size())));
    EXPECT_TRUE(Take(*other).bytes == before.bytes) << "snapshot";

    const std::vector<uint16_t> picture(320 * 240, 0x1234);
    std::vector<uint8_t> state(CoreStateSize(*board, picture));
    ASSERT_TRUE(SaveCoreState(*board, 77, picture, state.data(), state.size()));
    Randomize(*other, 3);
    uint32_t counter = 0;
    std::vector<uint16_t> shown(picture.size(), 0);
    ASSERT_TRUE(LoadCoreState(*other, counter, shown, state.data(), state.size()));
    EXPECT_TRUE(Take(*other).bytes == before.bytes) << "libretro state";
    EXPECT_EQ(counter, 77u);
    EXPECT_TRUE(shown == picture);
}

// The state file holds the named pieces, as the entries of the format, in its order and
// nothing else. Loaded into another board with random contents of its own, they replace that
// board's; of the rest, what is derived again is (the processor's scratch words cleared, the
// palette cache to be made again), and the other pieces stay as the loading board had them.
TEST_F(BoardState, TheStateFileKeepsItsEntriesAndTheLoadDerivesTheRest) {
    Randomize(*board, 4);
    const Pieces saved = Take(*board);
    ASSERT_TRUE(host.stateFile.Save(1));

    ZipReader reader;
    ASSERT_TRUE(reader.Open("STATES/boardtest1.sta"));
    std::vector<std::string> names;
    ZipEntryInfo info;
    for (int i = 0; reader.GetEntryInfo(i, info); ++i) names.push_back(info.name);
    reader.Close();
    EXPECT_EQ(names, (std::vector<std::string>{"RAM", "FRAMEBUF", "TEXTURE", "SYSREGS", "VIDEOREGS",
                                               "BACKRAM", "TIMCNT", "BANK", "SE3208", "SOUNDREGS"}));

    Randomize(*other, 5);
    const Pieces mine = Take(*other);
    ASSERT_EQ(otherHost.stateFile.Load(1), StateLoadResult::Loaded);
    const Pieces loaded = Take(*other);
    ASSERT_EQ(loaded.entries, saved.entries);
    for (size_t i = 0; i < loaded.entries.size(); ++i) {
        const std::string& name = loaded.entries[i];
        SCOPED_TRACE(name.empty() ? "piece " + std::to_string(i) : name);
        const void* place = loaded.places[i];
        if (!name.empty()) {
            EXPECT_TRUE(loaded.bytes[i] == saved.bytes[i]);
        } else if (place == other->cpu.scratch) {
            EXPECT_EQ(other->cpu.scratch[0] | other->cpu.scratch[1], 0u);
        } else if (place == &other->video.blitter.paletteCache) {
            EXPECT_EQ(other->video.blitter.paletteCache.index, -1);
        } else {
            EXPECT_TRUE(loaded.bytes[i] == mine.bytes[i]);
        }
    }
}

class DemoState : public DemoBoardTest {};

// A state file saved between frames and loaded later, into the same board after it ran on
// or into a board just loaded, continues exactly as the run that saved it: the same pictures
// and the same sound (a coin pressed after the save). The file has no entry for the board's
// clock, which goes on as it was: the run is given the clock it had at the save.
TEST_F(DemoState, AStateFileSavedAndLoadedContinuesAsTheRunWouldHave) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard d(bios, 75);
    for (int f = 0; f < 60; ++f) d.Frame();
    ASSERT_TRUE(d.host.stateFile.Save(1));
    const MachineClock clock = d.board->Clock();
    const size_t mixedAt = d.host.mixedLeft.size();
    for (int f = 0; f < 40; ++f) d.Frame();
    const std::vector<uint64_t> pictures(d.pictures.begin() + 60, d.pictures.end());
    const std::vector<int16_t> sound(d.host.mixedLeft.begin() + static_cast<std::ptrdiff_t>(mixedAt),
                                     d.host.mixedLeft.end());

    auto continues = [&](DemoBoard& b) {
        ASSERT_EQ(b.host.stateFile.Load(1), StateLoadResult::Loaded);
        EXPECT_NE(b.board->Clock(), clock);
        b.board->SetClock(clock);
        b.frame = 60;
        b.pictures.clear();
        b.host.mixedLeft.clear();
        for (int f = 0; f < 40; ++f) b.Frame();
        EXPECT_EQ(b.pictures, pictures);
        EXPECT_EQ(b.host.mixedLeft, sound);
    };
    {
        SCOPED_TRACE("the same board, 40 frames on");
        continues(d);
    }
    {
        SCOPED_TRACE("a board just loaded");
        DemoBoard fresh(bios, 75);
        continues(fresh);
    }
}

}  // namespace
