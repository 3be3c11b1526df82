// The App as the session's front end: what it makes per load, the full-screen switch through
// the menu, and menu commands that arrive while the sound output waits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMetaObject>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "host/audio/audio_output.h"
#include "host/input/joystick_subsystem.h"
#include "host/video/presenter.h"
#include "session/input_state.h"
#include "tests/app/headless_window.h"
#include "tests/loop_machine.h"
#include "tests/qt_application.h"
#include "tests/session_probe.h"

namespace {

// A headless App with its window and menu, about to load the loop romset.
class AppFrontend : public ::testing::Test {
protected:
    App app;
    // Bound to the session that app owns, so it must be declared after app, because members are
    // initialized in declaration order.
    Session& session = *app.session;

    void SetUp() override {
        LoopSet();
        ResetLoopMachine();
        OpenHeadlessWindow(app);
        session.SetRomSetName("loopset");
    }
    void TearDown() override { ResetLoopMachine(); }
};

TEST_F(AppFrontend, ALoadMakesTheOutputsAndAnUnloadReleasesThem) {
    bool outputsWhileRunning = false;
    duringUpdateSound = [this, &outputsWhileRunning](LoggingMachine&) {
        outputsWhileRunning = app.presenter && app.audio && app.joysticks &&
                              app.window->windowTitle().toStdString() == "Loop Test";
    };
    unloadAtFrame = 3;
    SessionProbe(session).options.frames = 100;  // idle with a frame count leaves Run
    SessionProbe(session).gameActive = true;
    session.Run();
    EXPECT_TRUE(outputsWhileRunning);
    EXPECT_EQ(Tail(4), (std::vector<std::string>{"frameHook", "CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(app.presenter, nullptr);
    EXPECT_EQ(app.audio, nullptr);
    EXPECT_EQ(app.joysticks, nullptr);
    EXPECT_EQ(session.LoadedMachine(), nullptr);
    EXPECT_EQ(session.ExitCode(), 1);
    EXPECT_EQ(app.window->windowTitle().toStdString(), "Velkor System Emulator");
    EXPECT_TRUE(app.window->View()->Image().isNull()) << "the idle screen is black";
}

// A device that has played just what was written: each write finds room at once and none
// finds the device past it, however long the test's thread was held up between them.
uint64_t KeepingPace(void* context, int stream) {
    return static_cast<AudioOutput*>(context)->written[stream];
}

TEST_F(AppFrontend, WithSoundOffTheThrottleFeedsSilenceToTheSoundOutput) {
    withStreams = true;
    duringUpdateSound = [this](LoggingMachine&) {
        app.audio->playedSource = KeepingPace;
        app.audio->playedContext = app.audio.get();
    };
    session.SetSoundEnabled(0);
    SessionProbe(session).options.frames = 3;
    SessionProbe(session).gameActive = true;
    session.Run();
    ASSERT_NE(app.audio, nullptr);
    ASSERT_EQ(app.audio->bufferBytes, 7440);
    EXPECT_EQ(SessionProbe(session).silenceBlock.size(), 1488u);
    EXPECT_EQ(app.audio->writeCursor[0], 3 * 1488);
    EXPECT_EQ(app.audio->writeCursor[1], 3 * 1488);
    EXPECT_EQ(app.audio->underruns, 0u);
}

TEST_F(AppFrontend, TheFullScreenSwitchUsesTheChosenModeAndComesBackWithTheMarks) {
    session.SetFullMode(0);
    app.RefreshWindowState();
    ASSERT_TRUE(session.LoadRomSet());
    SessionProbe(session).gameActive = true;
    TriggerMenuItem(app.window.get(), ID_RESOLUTION_1024);

    calls.clear();
    TriggerMenuItem(app.window.get(), ID_SWITCH_FULLSCREEN);
    EXPECT_EQ(session.Fullscreen(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"CloseVideo", "OpenVideo"}));
    EXPECT_EQ(app.presenter->width, 1024.0f);
    EXPECT_EQ(app.presenter->height, 768.0f);
    EXPECT_TRUE(app.presenter->fullScreen);
    EXPECT_TRUE(app.window->menuBar()->isHidden());

    TriggerMenuItem(app.window.get(), ID_SWITCH_FULLSCREEN);
    EXPECT_EQ(session.Fullscreen(), 0);
    EXPECT_EQ(app.presenter->width, 320.0f);
    EXPECT_EQ(app.presenter->height, 240.0f);
    EXPECT_FALSE(app.presenter->fullScreen);
    EXPECT_FALSE(app.window->menuBar()->isHidden());
    // The marks still show the settings.
    for (int id : {ID_RESOLUTION_SCREEN, ID_RESOLUTION_640, ID_RESOLUTION_800, ID_RESOLUTION_1280})
        EXPECT_FALSE(MenuItemChecked(app.window.get(), id)) << id;
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_RESOLUTION_1024));
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_ENABLE_SOUND));
    EXPECT_EQ(session.FullMode(), 2);
}

TEST_F(AppFrontend, ExitLeavesAsClosingTheWindowDoes) {
    int frame = 0;
    duringUpdateSound = [this, &frame](LoggingMachine&) {
        if (++frame == 2) TriggerMenuItem(app.window.get(), ID_EXIT);
    };
    SessionProbe(session).gameActive = true;
    session.Run();
    EXPECT_EQ(frame, 2) << "the loop ends after the frame that chose Exit";
    EXPECT_EQ(Tail(3), (std::vector<std::string>{"CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(session.QuitRequested(), 1);
    EXPECT_EQ(session.ExitCode(), 0);
}

// The device plays nothing for the first polls of the wait, then a frame.
struct HeldCursor {
    int polls = 0;
    static uint64_t Read(void* context, int) {
        return ++static_cast<HeldCursor*>(context)->polls <= 3 ? 0 : 1488;
    }
};

TEST_F(AppFrontend, AMenuCommandThatArrivesWhileTheSoundWaitsRunsAfterTheOperation) {
    withStreams = true;
    SessionProbe(session).options.frames = 2;
    HeldCursor cursor;
    uint8_t soundAfterTheWait = 0;
    int pollsOfTheWait = 0;
    uint64_t writtenInFrame1 = 0;
    duringUpdateSound = [&](LoggingMachine& machine) {
        QAction* enableSound = nullptr;
        for (QAction* action : app.window->findChildren<QAction*>())
            if (action->data().toInt() == ID_ENABLE_SOUND) enableSound = action;
        ASSERT_NE(enableSound, nullptr);
        // Delivered by the first pass of the window system, which is inside the wait below.
        QMetaObject::invokeMethod(enableSound, "trigger", Qt::QueuedConnection);
        app.audio->playedSource = HeldCursor::Read;
        app.audio->playedContext = &cursor;
        const std::vector<int16_t> frame(744);
        machine.host->WriteSoundStream(0, frame.data(), 1488);  // starts the stream: no wait
        // Frames as far ahead as the latency lets them run, then one that waits three polls.
        while (app.audio->written[0] + 1488 <= app.audio->QueueLimit())
            machine.host->WriteSoundStream(0, frame.data(), 1488);
        cursor.polls = 0;
        machine.host->WriteSoundStream(0, frame.data(), 1488);
        soundAfterTheWait = session.SoundEnabled();
        pollsOfTheWait = cursor.polls;
        writtenInFrame1 = app.audio->written[0];
        app.audio->playedSource = nullptr;  // the device's own count from here on
        duringUpdateSound = nullptr;
    };
    SessionProbe(session).gameActive = true;
    session.Run();
    EXPECT_EQ(pollsOfTheWait, 4) << "the second write waited";
    EXPECT_EQ(soundAfterTheWait, 1) << "the command did not run inside UpdateSound";
    EXPECT_EQ(port4Seen.size(), 2u);
    EXPECT_EQ(session.SoundEnabled(), 0) << "the next pump ran it";
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_ENABLE_SOUND));
    // Frame 2, with the sound off, wrote a frame of silence in place of its mix (which is made
    // all the same: it is the machine's).
    EXPECT_EQ(app.audio->written[0], writtenInFrame1 + 1488) << "frame 2 had the sound off";
}

TEST_F(AppFrontend, FastForwardWritesWithoutWaitingForTheSoundCard) {
    withStreams = true;
    session.SetThrottle(1);
    session.Play().fastForwardLimit = 0;  // no limit: as fast as it goes
    constexpr int frames = 300;
    int frame = 0;
    uint64_t played = 0;
    std::vector<int16_t> heard;
    duringUpdateSound = [&](LoggingMachine& machine) {
        if (++frame == 1) session.SetFastForwardToggle(true);
        const std::vector<int16_t> samples(744, 1000);
        machine.host->WriteSoundStream(0, samples.data(), 1488);
        machine.host->WriteSoundStream(1, samples.data(), 1488);
        if (frame == frames) {
            played = app.audio->DevicePlayedSamples();
            const auto* data = reinterpret_cast<const int16_t*>(app.audio->StreamData(0));
            heard.assign(data, data + app.audio->bufferBytes / 2);
        }
    };
    SessionProbe(session).options.frames = frames;
    SessionProbe(session).gameActive = true;
    session.Run();
    ASSERT_EQ(frame, frames);
    // Paced by the card, 300 frames would have played 300 x 735 samples.
    EXPECT_LT(played, static_cast<uint64_t>(frames) * 735 / 2) << "fast-forward waited for the sound card";
    EXPECT_EQ(heard, std::vector<int16_t>(heard.size(), 0)) << "fast-forward plays silence";
}

TEST_F(AppFrontend, AJoystickPluggedInAndPulledOutDuringAGameIsTakenUpAndDroppedWithAMessage) {
    SessionProbe(session).options.frames = 20;
    int frame = 0, index = -1;
    std::string connected, disconnected;
    bool inSlot = false, droppedFromSlot = false;
    duringUpdateSound = [&](LoggingMachine&) {
        ++frame;
        if (frame == 5) {
            SDL_VirtualJoystickDesc desc;
            std::memset(&desc, 0, sizeof desc);
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.naxes = 2;
            desc.nbuttons = 2;
            desc.name = "Velkor Plugged Pad";
            index = SDL_JoystickAttachVirtualEx(&desc);
        }
        for (const JoystickRecord& record : session.Input()->joysticks) {
            auto* joystick = static_cast<SDL_Joystick*>(record.device);
            if (frame == 7 && joystick)
                inSlot = inSlot || std::string(SDL_JoystickName(joystick)) == "Velkor Plugged Pad";
        }
        if (frame == 7) connected = session.Message();
        if (frame == 10) SDL_JoystickDetachVirtual(index);
        if (frame == 12) {
            disconnected = session.Message();
            droppedFromSlot = true;
            for (const JoystickRecord& record : session.Input()->joysticks)
                if (record.device) droppedFromSlot = false;
        }
    };
    SessionProbe(session).gameActive = true;
    session.Run();
    ASSERT_GE(index, 0) << SDL_GetError();
    EXPECT_TRUE(inSlot);
    EXPECT_TRUE(connected.starts_with("Joystick ") && connected.ends_with(" connected: Velkor Plugged Pad"))
        << connected;
    EXPECT_TRUE(disconnected.starts_with("Joystick ") &&
                disconnected.ends_with(" disconnected: Velkor Plugged Pad"))
        << disconnected;
    EXPECT_TRUE(droppedFromSlot || SDL_NumJoysticks() > 0) << "only a real joystick may stay";
}

}  // namespace
