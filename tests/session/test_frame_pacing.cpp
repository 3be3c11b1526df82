#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "session/frame_pacing.h"
#include "session/profiler.h"
#include "session/session.h"
#include "tests/session/session_fixture.h"

namespace {

int64_t fakeNow = 0;
int64_t FakeCounter() { return fakeNow; }

// The pacing driven by a clock the test moves: one tick is one nanosecond.
class FramePacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        profiler.counter = pacing.counter = FakeCounter;
        fakeNow = 1'000'000'000;
        profiler.ticksPerMs = PerformanceFrequency() * 0.001;
        pacing.tenFrameStart = pacing.thirtyFrameStart = fakeNow;
    }

    // Runs one frame that took `frameMs` of wall time, of which `cpuMs` in RunFrame.
    bool Frame(double frameMs, double cpuMs) {
        profiler.timers[8].start = fakeNow;
        profiler.timers[8].stop = fakeNow + static_cast<int64_t>(cpuMs * 1e6);
        fakeNow += static_cast<int64_t>(frameMs * 1e6);
        return pacing.ShouldSkipFrame(60.0, profiler);
    }

    Profiler profiler;
    FramePacing pacing;
};

TEST_F(FramePacingTest, FixedSettingsSkipTheirRowCountingFromFrameOne) {
    // Frames 1-10 of every ten (frame 10 is column 0); 'x' is skipped.
    const char* const rows[10] = {
        "..........", "....x.....", ".x...x....", ".x..x..x..", "x.x..x.x..",
        "x.x.x.x.x.", "x.xxx.x.x.", "xxx.x.xxx.", "xxx.xxxxx.", "xxx.xxxxxx",
    };
    for (int setting = 0; setting <= 9; ++setting) {
        pacing.frameskip = setting;
        pacing.frameCount = 0;
        std::string seen;
        for (int frame = 1; frame <= 60; ++frame) seen += Frame(16.7, 5) ? 'x' : '.';
        const std::string row = rows[setting];
        EXPECT_EQ(seen, row + row + row + row + row + row) << "setting " << setting;
        EXPECT_EQ(pacing.skipLevel, 0);
        EXPECT_EQ(pacing.measuredRate, 0.0);
    }
    pacing.frameskip = 2;
    pacing.frameCount = 0;
    std::vector<int> skipped;
    for (int frame = 1; frame <= 10; ++frame)
        if (Frame(16.7, 5)) skipped.push_back(frame);
    EXPECT_EQ(skipped, (std::vector<int>{2, 6}));
}

TEST_F(FramePacingTest, AutomaticModeRisesWhenSlowWithTimeToSpare) {
    pacing.frameskip = -1;
    // 50 frames per second, the emulation taking 5 ms of each 20 ms frame.
    for (int frame = 1; frame <= 9; ++frame) Frame(20, 5);
    EXPECT_EQ(pacing.skipLevel, 0);
    Frame(20, 5);  // frame 10
    EXPECT_NEAR(pacing.measuredRate, 50.0, 1e-6);
    EXPECT_EQ(pacing.skipLevel, 1);
    for (int frame = 11; frame <= 20; ++frame) Frame(20, 5);
    EXPECT_EQ(pacing.skipLevel, 2);
    for (int frame = 21; frame <= 30; ++frame) Frame(20, 5);
    // At 30 both tests run: the rise to 3, then no fall at 50 frames per second.
    EXPECT_EQ(pacing.skipLevel, 3);
    EXPECT_EQ(pacing.frameCount, 0);
}

TEST_F(FramePacingTest, AutomaticModeDoesNotRiseWhenTheEmulationItselfIsTooSlow) {
    pacing.frameskip = -1;
    for (int frame = 1; frame <= 30; ++frame) Frame(20, 12.5);  // 12.5 ms is 0.75 of a frame
    EXPECT_EQ(pacing.skipLevel, 0);
}

TEST_F(FramePacingTest, AutomaticModeFallsEveryThirtyFramesAtFullSpeedAndStaysInBounds) {
    pacing.frameskip = -1;
    pacing.skipLevel = 2;
    for (int frame = 1; frame <= 29; ++frame) Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(pacing.skipLevel, 2);
    Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(pacing.skipLevel, 1);
    for (int frame = 1; frame <= 90; ++frame) Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(pacing.skipLevel, 0);

    // Very slow for a long time: the level stops at 9 and the lookups stay in the table.
    for (int frame = 1; frame <= 400; ++frame) Frame(100, 1);
    EXPECT_EQ(pacing.skipLevel, 9);
    // Between 56 and 57 frames per second nothing moves.
    for (int frame = 1; frame <= 60; ++frame) Frame(1000.0 / 56.5, 1);
    EXPECT_EQ(pacing.skipLevel, 9);
}

TEST_F(FramePacingTest, TheWindowThatClosesThirtyFramesIsLookedUpInColumnZero) {
    pacing.frameskip = -1;
    pacing.skipLevel = 9;  // row 9 skips column 0, keeps column 4
    std::vector<bool> skips;
    for (int frame = 1; frame <= 30; ++frame) skips.push_back(Frame(100, 90));
    EXPECT_TRUE(skips[29]);  // frame 30: column 0
    EXPECT_FALSE(skips[3]);  // frame 4: column 4
    EXPECT_EQ(pacing.skipLevel, 9);
}

TEST_F(FramePacingTest, ARestartBeginsBothWindowsNowAtLevelZero) {
    pacing.skipLevel = 7;
    pacing.frameCount = 12;
    fakeNow = 42;
    pacing.Restart();
    EXPECT_EQ(pacing.skipLevel, 0);
    EXPECT_EQ(pacing.frameCount, 0);
    EXPECT_EQ(pacing.tenFrameStart, 42);
    EXPECT_EQ(pacing.thirtyFrameStart, 42);
}

TEST(Profiling, SlotsAreTimedOnlyWhileProfilingIsShownExceptSlotEight) {
    Profiler profiler;
    profiler.ticksPerMs = 1e6;
    profiler.counter = FakeCounter;
    fakeNow = 5'000'000;
    profiler.ProfileStart(3, "CPU");
    profiler.ProfileStart(8, "");
    fakeNow += 2'000'000;
    profiler.ProfileStop(3);
    profiler.ProfileStop(8);
    EXPECT_EQ(profiler.timers[3].name, nullptr);
    EXPECT_DOUBLE_EQ(profiler.ProfileMs(8), 2.0);
    profiler.showProfile = 1;
    profiler.ProfileStart(3, "CPU");
    fakeNow += 4'000'000;
    profiler.ProfileStop(3);
    EXPECT_STREQ(profiler.timers[3].name, "CPU");
    EXPECT_DOUBLE_EQ(profiler.ProfileMs(3), 4.0);
    profiler.ProfileStart(9, "out of range");  // ignored
    profiler.Restart();
    EXPECT_EQ(profiler.timers[3].name, nullptr);
    EXPECT_EQ(profiler.timers[8].stop, 0);
    EXPECT_EQ(profiler.timers[0].start, fakeNow);
}

TEST(Messages, ShowMessageKeepsAtMost255Characters) {
    TestFrontend frontend;
    Session session(frontend);
    std::string longText(400, 'x');
    session.ShowMessage(longText.c_str(), 120);
    EXPECT_EQ(std::string(session.Message()), std::string(255, 'x'));
    EXPECT_EQ(session.MessageFrames(), 120);
}

}  // namespace
