#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.h"
#include "host/audio/audio_output.h"
#include "session/session.h"
#include "tests/session_probe.h"

namespace {

TEST(AudioRegionClearTest, ClearRegionRule) {
    // Buffer 7,440 bytes, frames of 1,488: the region written is [cursor + 2, + n), the
    // region about to be played [P, P + n), both reduced into the buffer once.
    struct Case {
        uint32_t writeCursor, playCursor;
        bool clear;
    };
    const Case cases[] = {
        {1488, 0, true},      // a frame ahead of the player
        {5952, 0, false},     // the write wraps and its end reaches into [0, 1488)
        {5952, 2, true},      // end == P: touches but does not enter
        {0, 100, false},      // the player is inside the region
        {0, 1490, true},      // the player is past the region's end
        {0, 0, false},        // S = 2 lies in [0, 1488)
        {1488, 6500, true},   // player's region wraps (Q = 548 < P): write lies between
        {7000, 6500, false},  // the write wraps too
        {0, 6500, false},     // S below Q
        {7438, 0, false},     // S = 7440 is not reduced; E = 1488 ends inside [0, 1488]
        {4000, 5490, true},   // E = P exactly
        {4000, 5489, false},  // E one byte into the played region
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioRegionClear(c.writeCursor, 1488, c.playCursor, 7440), c.clear)
            << c.writeCursor << " " << c.playCursor;
    // Q == P (a whole buffer of playback ahead) always passes.
    EXPECT_TRUE(AudioRegionClear(100, 7440, 200, 7440));
}

// Replays a list of play-cursor values, one per poll (the last repeats), and checks at
// every poll that the bytes the pending write will cover still hold what they held.
struct ScriptedCursor {
    std::vector<uint32_t> values;
    int polls = 0;
    AudioOutput* audio = nullptr;
    uint32_t watchFrom = 0, watchBytes = 0;
    std::vector<uint8_t> before;
    bool touchedEarly = false;

    static uint32_t Read(void* context, int stream) {
        ScriptedCursor* self = static_cast<ScriptedCursor*>(context);
        EXPECT_EQ(stream, 0);
        const uint8_t* data = self->audio->StreamData(0);
        if (std::memcmp(data + self->watchFrom, self->before.data(), self->watchBytes) != 0)
            self->touchedEarly = true;
        uint32_t v = self->values[std::min<size_t>(self->polls, self->values.size() - 1)];
        ++self->polls;
        return v;
    }
};

class AudioOutputTest : public ::testing::Test {
protected:
    App app;
    std::unique_ptr<AudioOutput> audio = std::make_unique<AudioOutput>();
    std::vector<uint8_t> frame = std::vector<uint8_t>(1488);
    ScriptedCursor cursor;

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        app.session->SetThrottle(0);
        SessionProbe(*app.session).running = true;
        ASSERT_TRUE(audio->OpenStreams(&app, 5, 44100, 60.0f));
        ASSERT_EQ(audio->CreateStream(0, 0), 1488);
        ASSERT_EQ(audio->CreateStream(1, 255), 1488);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
        cursor.audio = audio.get();
    }
    void TearDown() override {
        audio->ReleaseStream(0);
        audio->ReleaseStream(1);
        audio.reset();
    }

    void Script(std::vector<uint32_t> values, uint32_t from, uint32_t bytes) {
        cursor.values = std::move(values);
        cursor.watchFrom = from;
        cursor.watchBytes = bytes;
        cursor.before.assign(audio->StreamData(0) + from, audio->StreamData(0) + from + bytes);
        audio->playCursorSource = ScriptedCursor::Read;
        audio->playCursorContext = &cursor;
    }
};

TEST_F(AudioOutputTest, CreateStreamSizes) {
    EXPECT_EQ(audio->bytesPerFrame, 1488);
    EXPECT_EQ(audio->bufferBytes, 7440);
    EXPECT_EQ(audio->writeCursor[0], 0);
    EXPECT_FALSE(audio->playing[0]);
    EXPECT_FALSE(audio->playing[1]);
    EXPECT_EQ(audio->CreateStream(2, 0), 0);
}

TEST(AudioOutputSizes, BytesPerFrameRoundsUpToSixteen) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    App app;
    const struct {
        int rate;
        float fps;
        int32_t bytes;
    } cases[] = {{44100, 60.0f, 1488}, {44100, 30.0f, 2960}, {22050, 60.0f, 752}, {48000, 60.0f, 1616}};
    for (const auto& c : cases) {
        AudioOutput audio;
        ASSERT_TRUE(audio.OpenStreams(&app, 5, c.rate, c.fps));
        EXPECT_EQ(audio.CreateStream(0, 0), c.bytes) << c.rate << " " << c.fps;
        EXPECT_EQ(audio.bufferBytes, 5 * c.bytes);
    }
}

TEST_F(AudioOutputTest, WritesFillTheLoopAndWrapTheCursor) {
    for (int write = 0; write < 5; ++write) {
        SCOPED_TRACE(write);
        EXPECT_EQ(audio->writeCursor[0], 1488 * write);
        frame[0] = static_cast<uint8_t>(0xA0 + write);
        audio->WriteStream(0, frame.data(), 1488);
        EXPECT_TRUE(audio->playing[0]);  // started after the first write
        EXPECT_EQ(std::memcmp(audio->StreamData(0) + 1488 * write, frame.data(), 1488), 0);
    }
    EXPECT_EQ(audio->writeCursor[0], 0);  // the fifth write wrapped it
    EXPECT_FALSE(audio->playing[1]);      // each stream starts on its own first write
}

TEST_F(AudioOutputTest, WriteAcrossTheEndSplits) {
    audio->writeCursor[1] = 6000;
    audio->WriteStream(1, frame.data(), 1488);
    const uint8_t* data = audio->StreamData(1);
    EXPECT_EQ(std::memcmp(data + 6000, frame.data(), 1440), 0);
    EXPECT_EQ(std::memcmp(data, frame.data() + 1440, 48), 0);
    EXPECT_EQ(data[48], 0);
    EXPECT_EQ(data[5999], 0);
    EXPECT_EQ(audio->writeCursor[1], 48);
}

TEST_F(AudioOutputTest, ThrottledWriteWaitsUntilTheRegionIsClear) {
    audio->WriteStream(0, frame.data(), 1488);  // the first write starts playback, no wait
    audio->writeCursor[0] = 5952;
    // Not clear at P = 0 and 1 (the wrapped end, 2, lies in the next 1488 played bytes);
    // clear at P = 2.
    Script({0, 0, 1, 2}, 5952, 1488);
    app.session->SetThrottle(1);
    app.session->PostPrivateMessage(PrivateMessage::Load);  // the wait pumps messages and consumes this
    audio->WriteStream(0, frame.data(), 1488);
    EXPECT_EQ(cursor.polls, 4);
    EXPECT_FALSE(cursor.touchedEarly);
    EXPECT_EQ(std::memcmp(audio->StreamData(0) + 5952, frame.data(), 1488), 0);
    EXPECT_EQ(audio->writeCursor[0], 0);
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::None);
}

TEST_F(AudioOutputTest, NoWaitUnlessThrottledPlayingStreamZero) {
    Script({0}, 0, 1488);  // never clear for a write at 0
    app.session->SetThrottle(1);
    audio->WriteStream(0, frame.data(), 1488);  // not playing yet
    EXPECT_EQ(cursor.polls, 0);

    audio->writeCursor[0] = 0;
    app.session->SetThrottle(0);
    audio->WriteStream(0, frame.data(), 1488);  // throttle off
    EXPECT_EQ(cursor.polls, 0);

    app.session->SetThrottle(1);
    audio->WriteStream(1, frame.data(), 1488);
    audio->writeCursor[1] = 0;
    audio->WriteStream(1, frame.data(), 1488);  // stream 1 never waits
    EXPECT_EQ(cursor.polls, 0);
}

TEST_F(AudioOutputTest, UnloadDuringTheWaitEndsIt) {
    audio->WriteStream(0, frame.data(), 1488);
    audio->writeCursor[0] = 0;
    Script({0}, 0, 1488);  // never clear
    app.session->SetThrottle(1);
    app.session->PostPrivateMessage(PrivateMessage::Unload);
    audio->WriteStream(0, frame.data(), 1488);
    EXPECT_EQ(cursor.polls, 1);
    EXPECT_EQ(app.session->Running(), 0);
}

TEST_F(AudioOutputTest, DevicePlaysTheStartedStream) {
    EXPECT_EQ(audio->GetCurrentPosition(0), 0u);
    audio->WriteStream(0, frame.data(), 1488);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio->GetCurrentPosition(0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint32_t p = audio->GetCurrentPosition(0);
    EXPECT_GT(p, 0u);
    EXPECT_LT(p, 7440u);
    EXPECT_EQ(p % 2, 0u);
    EXPECT_EQ(audio->GetCurrentPosition(1), 0u);  // stream 1 not started
}

TEST_F(AudioOutputTest, ThrottledWritesCompleteOnTheRealDevice) {
    // Ten frames do not fit a five-frame loop at once: the writes wait for the device's
    // cursor, which must keep moving for them to finish.
    app.session->SetThrottle(1);
    for (int i = 0; i < 10; ++i) {
        audio->WriteStream(0, frame.data(), 1488);
        audio->WriteStream(1, frame.data(), 1488);
    }
    EXPECT_EQ(audio->writeCursor[0], 0);
    EXPECT_EQ(audio->writeCursor[1], 0);
    EXPECT_NE(audio->GetCurrentPosition(1), 0u);
}

TEST_F(AudioOutputTest, ReleasedStreamStopsAndTakesNoData) {
    audio->WriteStream(0, frame.data(), 1488);
    audio->ReleaseStream(0);
    EXPECT_FALSE(audio->playing[0]);
    EXPECT_EQ(audio->StreamData(0), nullptr);
    EXPECT_EQ(audio->GetCurrentPosition(0), 0u);
    audio->ReleaseStream(0);                    // twice is harmless
    audio->WriteStream(0, frame.data(), 1488);  // the copy is skipped, the cursor moves
    EXPECT_EQ(audio->writeCursor[0], 1488 * 2 % 7440);
}

TEST_F(AudioOutputTest, TheVolumeScalesWhatThePlayerGetsAndNotTheStream) {
    std::vector<int16_t> loud(744, 20000);
    for (int i = 0; i < 5; ++i) audio->WriteStream(0, loud.data(), 1488);  // the whole loop, left
    const struct {
        int percent;
        int16_t left;
    } cases[] = {{100, 20000}, {50, 10000}, {0, 0}, {150, 20000}, {-5, 0}};
    for (const auto& c : cases) {
        audio->SetVolume(c.percent);
        int16_t out[2 * 64];
        audio->PlayInto(out, 64);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out[2 * i], c.left) << c.percent << " at " << i;
            ASSERT_EQ(out[2 * i + 1], 0) << c.percent << " at " << i;
        }
    }
    EXPECT_EQ(std::memcmp(audio->StreamData(0), loud.data(), 1488), 0);
}

TEST(AudioOutputNoDevice, WithoutADeviceOpenStreamsFails) {
    // No such driver: SDL cannot open any device.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    App app;
    AudioOutput audio;
    EXPECT_FALSE(audio.OpenStreams(&app, 5, 44100, 60.0f));
    EXPECT_EQ(audio.CreateStream(0, 0), 0);
    const int16_t frame[744] = {};
    audio.WriteStream(0, frame, 1488);  // harmless
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
