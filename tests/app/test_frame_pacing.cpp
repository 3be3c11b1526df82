#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "core/rom_set.h"
#include "host/platform/clock.h"

namespace {

int64_t fakeNow = 0;
int64_t FakeCounter() { return fakeNow; }

// The App's pacing driven by a clock the test moves: one tick is one nanosecond.
class FramePacing : public ::testing::Test {
protected:
    void SetUp() override {
        SetCounterSource(FakeCounter);
        fakeNow = 1'000'000'000;
        romSet.frameRate = 60.0f;
        app.romSet = &romSet;
        app.ticksPerMs = PerformanceFrequency() * 0.001;
        app.tenFrameStart = app.thirtyFrameStart = fakeNow;
    }
    void TearDown() override { SetCounterSource(nullptr); }

    // Runs one frame that took `frameMs` of wall time, of which `cpuMs` in RunFrame.
    bool Frame(double frameMs, double cpuMs) {
        app.timers[8].start = fakeNow;
        app.timers[8].stop = fakeNow + static_cast<int64_t>(cpuMs * 1e6);
        fakeNow += static_cast<int64_t>(frameMs * 1e6);
        return app.ShouldSkipFrame();
    }

    RomSet romSet;
    App app;
};

TEST_F(FramePacing, FixedSettingsSkipTheirTableRowCountingFromFrameOne) {
    for (int setting = 0; setting <= 9; ++setting) {
        app.frameskip = setting;
        app.frameCount = 0;
        for (int frame = 1; frame <= 60; ++frame) {
            bool skipped = Frame(16.7, 5);
            EXPECT_EQ(skipped, SkipTable[setting][frame % 30 % 10] != 0)
                << "setting " << setting << " frame " << frame;
        }
        EXPECT_EQ(app.skipLevel, 0);
        EXPECT_EQ(app.measuredRate, 0.0);
    }
    app.frameskip = 2;
    app.frameCount = 0;
    std::vector<int> skipped;
    for (int frame = 1; frame <= 10; ++frame)
        if (Frame(16.7, 5)) skipped.push_back(frame);
    EXPECT_EQ(skipped, (std::vector<int>{2, 6}));
}

TEST_F(FramePacing, AutomaticModeRisesWhenSlowWithTimeToSpare) {
    app.frameskip = -1;
    // 50 frames per second, the emulation taking 5 ms of each 20 ms frame.
    for (int frame = 1; frame <= 9; ++frame) Frame(20, 5);
    EXPECT_EQ(app.skipLevel, 0);
    Frame(20, 5);  // frame 10
    EXPECT_NEAR(app.measuredRate, 50.0, 1e-6);
    EXPECT_EQ(app.skipLevel, 1);
    for (int frame = 11; frame <= 20; ++frame) Frame(20, 5);
    EXPECT_EQ(app.skipLevel, 2);
    for (int frame = 21; frame <= 30; ++frame) Frame(20, 5);
    // At 30 both tests run: the rise to 3, then no fall at 50 frames per second.
    EXPECT_EQ(app.skipLevel, 3);
    EXPECT_EQ(app.frameCount, 0);
}

TEST_F(FramePacing, AutomaticModeDoesNotRiseWhenTheEmulationItselfIsTooSlow) {
    app.frameskip = -1;
    for (int frame = 1; frame <= 30; ++frame) Frame(20, 12.5);  // 12.5 ms is 0.75 of a frame
    EXPECT_EQ(app.skipLevel, 0);
}

TEST_F(FramePacing, AutomaticModeFallsEveryThirtyFramesAtFullSpeedAndStaysInBounds) {
    app.frameskip = -1;
    app.skipLevel = 2;
    for (int frame = 1; frame <= 29; ++frame) Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(app.skipLevel, 2);
    Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(app.skipLevel, 1);
    for (int frame = 1; frame <= 90; ++frame) Frame(1000.0 / 59.5, 5);
    EXPECT_EQ(app.skipLevel, 0);

    // Very slow for a long time: the level stops at 9 and the lookups stay in the table.
    for (int frame = 1; frame <= 400; ++frame) Frame(100, 1);
    EXPECT_EQ(app.skipLevel, 9);
    // Between 56 and 57 frames per second nothing moves.
    for (int frame = 1; frame <= 60; ++frame) Frame(1000.0 / 56.5, 1);
    EXPECT_EQ(app.skipLevel, 9);
}

TEST_F(FramePacing, TheWindowThatClosesThirtyFramesIsLookedUpInColumnZero) {
    app.frameskip = -1;
    app.skipLevel = 9;  // row 9 skips column 0, keeps column 4
    std::vector<bool> skips;
    for (int frame = 1; frame <= 30; ++frame) skips.push_back(Frame(100, 90));
    EXPECT_TRUE(skips[29]);   // frame 30: column 0
    EXPECT_FALSE(skips[3]);   // frame 4: column 4
    EXPECT_EQ(app.skipLevel, 9);
}

TEST(Profiling, SlotsAreTimedOnlyWhileProfilingIsShownExceptSlotEight) {
    App app;
    app.ticksPerMs = 1e6;
    SetCounterSource(FakeCounter);
    fakeNow = 5'000'000;
    app.ProfileStart(3, "CPU");
    app.ProfileStart(8, "");
    fakeNow += 2'000'000;
    app.ProfileStop(3);
    app.ProfileStop(8);
    EXPECT_EQ(app.timers[3].name, nullptr);
    EXPECT_DOUBLE_EQ(app.ProfileMs(8), 2.0);
    app.showProfile = 1;
    app.ProfileStart(3, "CPU");
    fakeNow += 4'000'000;
    app.ProfileStop(3);
    EXPECT_STREQ(app.timers[3].name, "CPU");
    EXPECT_DOUBLE_EQ(app.ProfileMs(3), 4.0);
    SetCounterSource(nullptr);
}

TEST(Messages, ShowMessageKeepsAtMost255Characters) {
    App app;
    std::string longText(400, 'x');
    app.ShowMessage(longText.c_str(), 120);
    EXPECT_EQ(std::string(app.message), std::string(255, 'x'));
    EXPECT_EQ(app.messageFrames, 120);
}

}  // namespace
