// A movie recorded and played on a machine small enough to follow by hand: the ports of each
// frame go in and come out, a machine taken back (rewind, an undone load, a state of the
// recording) takes the movie back with it, and a run that goes another way is caught at the
// next hash.
#include <gtest/gtest.h>

#include <cstring>

#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "core/state_visitor.h"
#include "session/movie_run.h"
#include "tests/fake_machine.h"

namespace {

// Its whole state: the clock, a sum of every port byte it ran on since a reset, and 16 bytes
// of SRAM.
class TinyMachine : public FakeMachine {
public:
    MachineClock clock{1000, 0};
    uint64_t sum = 0;
    uint8_t sram[16] = {};

    TinyMachine(RomSet& set, uint8_t romByte) {
        romSet = &set;
        romLoader = std::make_unique<RomLoader>();
        romLoader->AddRegion(0, 64)[3] = romByte;
    }
    void Reset() override { sum = 0; }
    void Frame(const uint8_t* ports) {
        for (uint32_t i = 0; i < MOVIE_PORTS; ++i) sum = sum * 31 + ports[i];
        ++clock.frames;
    }
    void Serialize(StateVisitor& v) override {
        v.Value(clock);
        v.Value(sum);
        v.Extra(sram, sizeof sram);
    }
    MachineClock Clock() const override { return clock; }
    void SetClock(const MachineClock& c) override { clock = c; }
    std::span<uint8_t> BatteryMemory() override { return sram; }
    uint32_t SnapshotSize() const override { return sizeof clock + sizeof sum + sizeof sram; }
    void SaveSnapshot(uint8_t* out) const override {
        std::memcpy(out, &clock, sizeof clock);
        std::memcpy(out + sizeof clock, &sum, sizeof sum);
        std::memcpy(out + sizeof clock + sizeof sum, sram, sizeof sram);
    }
    bool LoadSnapshot(const uint8_t* in, uint32_t size) override {
        if (size != SnapshotSize()) return false;
        std::memcpy(&clock, in, sizeof clock);
        std::memcpy(&sum, in + sizeof clock, sizeof sum);
        std::memcpy(sram, in + sizeof clock + sizeof sum, sizeof sram);
        return true;
    }
    std::vector<uint8_t> Snapshot() const {
        std::vector<uint8_t> bytes(SnapshotSize());
        SaveSnapshot(bytes.data());
        return bytes;
    }
};

// The ports a player pressed at frame f of a run.
void PortsOf(uint32_t f, uint8_t* ports) {
    for (uint32_t i = 0; i < MOVIE_PORTS; ++i) ports[i] = static_cast<uint8_t>(0xFF ^ (f * 7 + i));
}

class MovieRunTest : public ::testing::Test {
protected:
    RomSet set;
    MovieRunTest() { set.shortName = "tiny"; }

    // Frames recorded with the ports of PortsOf(first..), or what a player gives.
    static void Record(MovieRun& run, TinyMachine& m, uint32_t frames, uint32_t first = 0) {
        for (uint32_t f = first; f < first + frames; ++f) {
            uint8_t ports[MOVIE_PORTS];
            PortsOf(f, ports);
            bool reset = true;
            ASSERT_TRUE(run.FrameStarts(m, ports, reset));
            EXPECT_FALSE(reset);
            m.Frame(ports);
            run.FrameEnded(m);
        }
    }
    // Played on a fresh machine, the movie runs its frames to the state `end` has.
    void ExpectPlaysBackTo(const Movie& movie, const TinyMachine& end) {
        TinyMachine played(set, 1);
        played.clock.start = 99999;  // another power-on: its own clock, which the movie's replaces
        MovieRun play;
        std::string failure;
        ASSERT_TRUE(play.StartPlaying("m.vkm", movie, played, failure)) << failure;
        EXPECT_EQ(Play(play, played), movie.Frames());
        EXPECT_TRUE(play.AtEnd(played));
        EXPECT_EQ(play.DesyncFrame(), 0u);
        EXPECT_EQ(played.Snapshot(), end.Snapshot());
    }
    // Plays to the movie's end, the keyboard pressing nothing; the frames played.
    static uint32_t Play(MovieRun& run, TinyMachine& m) {
        uint32_t frames = 0;
        for (;;) {
            uint8_t ports[MOVIE_PORTS] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            bool reset = false;
            if (!run.FrameStarts(m, ports, reset)) return frames;
            if (reset) m.Reset();
            m.Frame(ports);
            run.FrameEnded(m);
            ++frames;
        }
    }
};

TEST_F(MovieRunTest, APowerOnMoviePlaysBackToTheSameStateOnAFreshMachine) {
    TinyMachine recorded(set, 1);
    recorded.sram[5] = 0x77;
    MovieRun run;
    run.StartRecording("m.vkm", recorded, Movie::Start::PowerOn);
    Record(run, recorded, 150);
    const Movie movie = run.GetMovie();
    EXPECT_EQ(movie.Frames(), 150u);
    EXPECT_EQ(movie.hashes.size(), 2u);
    EXPECT_EQ(movie.clockStart, 1000);
    EXPECT_EQ(movie.roms.size(), 1u);

    ExpectPlaysBackTo(movie, recorded);  // the SRAM is the movie's
}

TEST_F(MovieRunTest, AMovieFromASnapshotStartsThere) {
    TinyMachine recorded(set, 1);
    uint8_t ports[MOVIE_PORTS] = {1, 2, 3, 4, 5};
    for (int f = 0; f < 33; ++f) recorded.Frame(ports);  // played before the recording
    MovieRun run;
    run.StartRecording("m.vkm", recorded, Movie::Start::Snapshot);
    Record(run, recorded, 70, 33);
    EXPECT_EQ(run.GetMovie().Frames(), 70u);

    ExpectPlaysBackTo(run.GetMovie(), recorded);
}

// Going back (a rewind, an undone load) drops the frames after the point and counts a
// rerecord; a state saved while recording takes the movie and the clock back when loaded
// (a state file holds no clock); one saved before is not of this movie.
TEST_F(MovieRunTest, GoingBackWhileRecordingKeepsOnlyWhatLedToTheState) {
    TinyMachine m(set, 1);
    MovieRun run;
    run.StartRecording("m.vkm", m, Movie::Start::PowerOn);
    const std::vector<uint8_t> start = m.Snapshot();
    EXPECT_FALSE(run.MayLoadState(3));
    Record(run, m, 100);
    run.StateSaved(3, m);
    EXPECT_TRUE(run.MayLoadState(3));
    const std::vector<uint8_t> at100 = m.Snapshot();
    Record(run, m, 50, 100);

    // A rewind to frame 40: the snapshot brings the clock.
    TinyMachine rewound(set, 1);
    rewound.LoadSnapshot(start.data(), static_cast<uint32_t>(start.size()));
    uint8_t ports[MOVIE_PORTS];
    for (uint32_t f = 0; f < 40; ++f) {
        PortsOf(f, ports);
        rewound.Frame(ports);
    }
    m.LoadSnapshot(rewound.Snapshot().data(), m.SnapshotSize());
    Record(run, m, 80, 500);  // other presses from there
    EXPECT_EQ(run.GetMovie().Frames(), 120u);
    EXPECT_EQ(run.GetMovie().rerecords, 1u);
    EXPECT_EQ(run.GetMovie().hashes.size(), 2u);

    // Slot 3 (frame 100 of the first take) loaded as a state file would: everything but the
    // clock, which the recording puts back.
    const MachineClock now = m.clock;
    m.LoadSnapshot(at100.data(), m.SnapshotSize());
    m.clock = now;
    run.StateLoaded(3, m);
    EXPECT_EQ(m.clock.frames, 100u);
    EXPECT_EQ(run.GetMovie().Frames(), 100u);
    EXPECT_EQ(run.GetMovie().rerecords, 2u);
    Record(run, m, 30, 900);

    // The movie is the first 100 frames, then the last 30: played, it ends where m is.
    EXPECT_EQ(run.GetMovie().Frames(), 130u);
    ExpectPlaysBackTo(run.GetMovie(), m);
}

// Resets between frames, and one inside a frame (a debugger held it), which that frame then
// starts again from, play back where they were.
TEST_F(MovieRunTest, ResetsArePlayedBackWhereTheyWere) {
    TinyMachine m(set, 1);
    MovieRun run;
    run.StartRecording("m.vkm", m, Movie::Start::PowerOn);
    Record(run, m, 30);
    m.Reset();
    run.NoteReset(m);
    Record(run, m, 30, 30);
    uint8_t ports[MOVIE_PORTS];
    PortsOf(60, ports);
    bool reset = false;
    ASSERT_TRUE(run.FrameStarts(m, ports, reset));
    m.sum = 12345;  // what the frame did before it was held
    m.Reset();
    run.NoteReset(m);
    m.Frame(ports);
    run.FrameEnded(m);
    Record(run, m, 10, 61);
    const std::vector<uint8_t>& frames = run.GetMovie().frames;
    for (uint32_t f = 0; f < run.GetMovie().Frames(); ++f)
        EXPECT_EQ(frames[f * MOVIE_FRAME_BYTES + MOVIE_PORTS], f == 30 || f == 60 ? MOVIE_RESET : 0) << f;
    ExpectPlaysBackTo(run.GetMovie(), m);
}

TEST_F(MovieRunTest, ARunThatGoesAnotherWayIsFoundAtTheNextHash) {
    TinyMachine recorded(set, 1);
    MovieRun run;
    run.StartRecording("m.vkm", recorded, Movie::Start::PowerOn);
    Record(run, recorded, 200);
    Movie movie = run.GetMovie();
    movie.frames[70 * MOVIE_FRAME_BYTES + 2] ^= 0x10;  // frame 71 goes another way

    TinyMachine played(set, 1);
    MovieRun play;
    std::string failure;
    ASSERT_TRUE(play.StartPlaying("m.vkm", movie, played, failure)) << failure;
    EXPECT_EQ(Play(play, played), 200u) << "it plays on to the end";
    EXPECT_EQ(play.DesyncFrame(), 120u) << "frame 60 was still as recorded";
}

TEST_F(MovieRunTest, AMovieOfAnotherRomsetOrOtherRomsIsNotPlayed) {
    TinyMachine recorded(set, 1);
    MovieRun run;
    run.StartRecording("m.vkm", recorded, Movie::Start::PowerOn);
    Record(run, recorded, 10);

    RomSet other;
    other.shortName = "other";
    TinyMachine otherSet(other, 1), otherRoms(set, 2);
    for (TinyMachine* m : {&otherSet, &otherRoms}) {
        m->sram[0] = 0x42;
        MovieRun play;
        std::string failure;
        EXPECT_FALSE(play.StartPlaying("m.vkm", run.GetMovie(), *m, failure));
        EXPECT_EQ(play.GetMode(), MovieRun::Mode::Off);
        EXPECT_EQ(m->sram[0], 0x42) << "nothing changed";
        EXPECT_NE(failure.find(m == &otherSet ? "not of other" : "other ROM files"), std::string::npos)
            << failure;
    }
}

}  // namespace
