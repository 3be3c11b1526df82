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

// Replays a list of counts of the bytes stream 0 has played, one per poll (the last repeats),
// and checks at every poll that the bytes the pending write will cover still hold what they
// held. Stream 1 has played `stream1` bytes, its polls not counted.
struct ScriptedPlayback {
    std::vector<uint64_t> values;
    uint64_t stream1 = 0;
    int polls = 0;
    AudioOutput* audio = nullptr;
    uint32_t watchFrom = 0, watchBytes = 0;
    std::vector<uint8_t> before;
    bool touchedEarly = false;

    static uint64_t Read(void* context, int stream) {
        ScriptedPlayback* self = static_cast<ScriptedPlayback*>(context);
        if (stream == 1) return self->stream1;
        const uint8_t* data = self->audio->StreamData(0);
        if (self->watchBytes &&
            std::memcmp(data + self->watchFrom, self->before.data(), self->watchBytes) != 0)
            self->touchedEarly = true;
        uint64_t v = self->values[std::min<size_t>(self->polls, self->values.size() - 1)];
        ++self->polls;
        return v;
    }
};

class AudioOutputTest : public ::testing::Test {
protected:
    App app;
    std::unique_ptr<AudioOutput> audio = std::make_unique<AudioOutput>();
    std::vector<uint8_t> frame = std::vector<uint8_t>(1488);
    ScriptedPlayback cursor;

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

    void Script(std::vector<uint64_t> values, uint32_t from = 0, uint32_t bytes = 0) {
        cursor.values = std::move(values);
        cursor.polls = 0;
        cursor.watchFrom = from;
        cursor.watchBytes = bytes;
        cursor.before.assign(audio->StreamData(0) + from, audio->StreamData(0) + from + bytes);
        audio->playedSource = ScriptedPlayback::Read;
        audio->playedContext = &cursor;
    }
    // Unthrottled writes of stream 0 as far ahead of a device that plays nothing as a paced
    // write may go; returns how many.
    int FillTheQueue() {
        int frames = 0;
        for (; audio->written[0] + 1488 <= audio->QueueLimit(); ++frames)
            audio->WriteStream(0, frame.data(), 1488);
        return frames;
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

// The latency's frames and the device's block may run ahead (never more than the loop less a
// frame); the next write waits until the device has played enough for it, however close.
TEST_F(AudioOutputTest, ThrottledWriteWaitsUntilTheQueueHasRoom) {
    const uint32_t block = 2 * static_cast<uint32_t>(audio->deviceSamples);
    for (int latency : {1, 2, 4}) {
        SCOPED_TRACE(latency);
        ASSERT_TRUE(audio->OpenStreams(&app, 5, 44100, 60.0f));
        ASSERT_EQ(audio->CreateStream(0, 0), 1488);
        audio->SetLatency(latency);
        app.session->SetThrottle(0);
        audio->playedSource = nullptr;
        const int ahead = FillTheQueue();
        EXPECT_EQ(ahead, static_cast<int>(std::min(latency * 1488 + block, 7440u - 1488) / 1488));
        const uint32_t at = static_cast<uint32_t>(audio->writeCursor[0]);
        const uint64_t needed = (ahead + 1) * 1488ull - audio->QueueLimit();
        Script({0, 0, needed - 2, needed}, at, 1488);
        app.session->SetThrottle(1);
        app.session->PostPrivateMessage(PrivateMessage::Load);  // the wait pumps messages and consumes this
        audio->WriteStream(0, frame.data(), 1488);
        EXPECT_EQ(cursor.polls, 4);  // one to see the device is not past the writes, three waiting
        EXPECT_FALSE(cursor.touchedEarly);
        EXPECT_EQ(std::memcmp(audio->StreamData(0) + at, frame.data(), 1488), 0);
        EXPECT_EQ(audio->written[0], (ahead + 1) * 1488ull);
        EXPECT_EQ(audio->underruns, 0u);
        EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::None);
    }
}

TEST_F(AudioOutputTest, NoWaitUnlessThrottledPlayingStreamZero) {
    Script({0});  // plays nothing, ever
    app.session->SetThrottle(1);
    audio->WriteStream(0, frame.data(), 1488);  // not playing yet
    EXPECT_EQ(cursor.polls, 0);

    app.session->SetThrottle(0);
    for (int i = 0; i < 8; ++i) audio->WriteStream(0, frame.data(), 1488);  // throttle off
    EXPECT_EQ(cursor.polls, 0);

    app.session->SetThrottle(1);
    for (int i = 0; i < 8; ++i) audio->WriteStream(1, frame.data(), 1488);  // stream 1 never waits
    EXPECT_EQ(cursor.polls, 0);
    EXPECT_EQ(audio->writeCursor[1], 8 * 1488 % 7440);
}

TEST_F(AudioOutputTest, UnloadDuringTheWaitEndsIt) {
    FillTheQueue();
    Script({0});  // never room
    app.session->SetThrottle(1);
    app.session->PostPrivateMessage(PrivateMessage::Unload);
    audio->WriteStream(0, frame.data(), 1488);
    EXPECT_EQ(cursor.polls, 2);  // the look before the wait, then its one pass
    EXPECT_EQ(app.session->Running(), 0);
}

// A device that played past the writes (they came late, or the machine was paused) plays the
// next frame of each stream at once, from where it stands; stream 0 counts the underrun.
TEST_F(AudioOutputTest, ADeviceAheadOfTheWritesTakesTheNextFrameWhereItPlays) {
    audio->WriteStream(0, frame.data(), 1488);
    audio->WriteStream(1, frame.data(), 1488);
    Script({3000});
    cursor.stream1 = 8000;  // a whole loop on: position 560
    app.session->SetThrottle(1);
    audio->WriteStream(0, frame.data(), 1488);
    audio->WriteStream(1, frame.data(), 1488);
    EXPECT_EQ(audio->underruns, 1u);
    EXPECT_EQ(audio->writeCursor[0], 3000 + 1488);
    EXPECT_EQ(audio->writeCursor[1], 560 + 1488);
    EXPECT_EQ(std::memcmp(audio->StreamData(0) + 3000, frame.data(), 1488), 0);
    EXPECT_EQ(std::memcmp(audio->StreamData(1) + 560, frame.data(), 1488), 0);
    EXPECT_EQ(audio->written[0], 3000u + 1488);
    // A device that has played what was written and no more is not behind.
    Script({3000u + 1488});
    audio->WriteStream(0, frame.data(), 1488);
    EXPECT_EQ(audio->underruns, 1u);
    EXPECT_EQ(audio->writeCursor[0], 3000 + 2 * 1488);
}

// Unthrottled writes that lapped a device playing nothing leave one loop unplayed: when the
// throttle is back, the wait is for that loop, not for everything written.
TEST_F(AudioOutputTest, WritesThatLappedTheDeviceLeaveOneLoopToPlay) {
    for (int i = 0; i < 100; ++i) audio->WriteStream(0, frame.data(), 1488);
    const uint64_t needed = 7440 + 1488 - audio->QueueLimit();
    Script({0, needed - 2, needed});
    app.session->SetThrottle(1);
    audio->WriteStream(0, frame.data(), 1488);
    EXPECT_EQ(cursor.polls, 3);
    EXPECT_EQ(audio->underruns, 0u);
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
        const uint64_t underruns = audio->underruns;
        const int32_t from = audio->writeCursor[0];
        audio->WriteStream(0, frame.data(), 1488);
        audio->WriteStream(1, frame.data(), 1488);
        // Each write waited until the device had played all but the latency's worth.
        EXPECT_LE(audio->written[0], audio->Played(0) + audio->QueueLimit()) << "frame " << i;
        // A frame follows the one before unless a stall of this machine let the device run
        // past the writes (then it went on from where the device played).
        if (audio->underruns == underruns) {
            EXPECT_EQ(audio->writeCursor[0], (from + 1488) % 7440) << "frame " << i;
        }
    }
    EXPECT_GE(audio->Played(0), 10u * 1488 - audio->QueueLimit());
    if (audio->underruns == 0) {
        EXPECT_EQ(audio->writeCursor[0], 0);
        EXPECT_EQ(audio->writeCursor[1], 0);
    }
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
