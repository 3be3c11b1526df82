/*
 * Runs the App's load, frame loop, unload and full screen switch against a machine that does no
 * emulation but writes the name of each call into one shared list. A registered romset ties that
 * machine to two hooks, which also log and let a test post an unload or pause at a chosen frame.
 * The tests then compare the order and number of the logged calls, along with the state left in
 * the App. The list and the switches are globals that outlive a machine, so a test has to clear or
 * set those it depends on before it runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "core/machine_alloc.h"
#include "core/rom_set.h"
#include "core/startup.h"
#include "host/audio/audio_output.h"
#include "host/video/presenter.h"
#include "tests/fake_machine.h"
#include "tests/qt_application.h"

namespace {

// What the machine was asked to do, across loads (the machine itself goes at unload).
std::vector<std::string> calls;
// Frame numbers start at 1 because the hook increments before it compares, so 0 means never, here
// and for the pause.
int unloadAtFrame = 0;
int pauseAtFrame = 0;
bool withStreams = false;  // OpenSound makes both sound streams, as the board does  // the frame hook pauses
                           // there and asks for one more frame

class LoggingMachine : public FakeMachine {
public:
    // Counted by the frame hook, not by RunFrame, so a pass that does not call the hook leaves it
    // unchanged.
    int frames = 0;
    bool Init() override {
        calls.push_back("Init");
        return true;
    }
    bool RunFrame() override {
        calls.push_back("RunFrame");
        return true;
    }
    int RenderFrame() override {
        calls.push_back("RenderFrame");
        return 0;
    }
    void SkipFrame() override { calls.push_back("SkipFrame"); }
    bool OpenVideo() override {
        calls.push_back("OpenVideo");
        return true;
    }
    bool CloseVideo() override {
        calls.push_back("CloseVideo");
        return true;
    }
    int32_t OpenSound() override {
        calls.push_back("OpenSound");
        // Without streams there is nothing to feed, and the tests that only look at call order
        // stay independent of sound output.
        if (!withStreams) return 0;
        host->CreateSoundStream(0, -10000);
        return host->CreateSoundStream(1, 10000) / 2;
    }
    bool CloseSound() override {
        calls.push_back("CloseSound");
        return true;
    }
    bool SaveNvram() override {
        calls.push_back("SaveNvram");
        return true;
    }
    bool UpdateSound() override {
        calls.push_back("UpdateSound");
        return true;
    }
};

Machine* MakeLoggingMachine() { return new LoggingMachine(); }

void InitHook(Machine* machine) {
    calls.push_back("initHook");
    // These 6 frames are what the load test finds in messageFrames and what the fixed skip test
    // counts down from.
    machine->host->ShowMessage("hello", 6);
}

void FrameHook(Machine* machine) {
    // The cast holds because this hook belongs to the one romset whose machine is made by
    // MakeLoggingMachine. The host cast below holds because the load sets host to the App.
    auto* logging = static_cast<LoggingMachine*>(machine);
    calls.push_back("frameHook");
    // The unload is posted, not carried out here, because the machine is still in use by the loop
    // that called this hook.
    if (++logging->frames == unloadAtFrame) static_cast<App*>(machine->host)->PostPrivateMessage(WM_EMU_UNLOAD);
    // Both flags go up together: paused stops the following frames, and stepOnce lets a single one
    // through.
    if (logging->frames == pauseAtFrame) machine->paused = machine->stepOnce = 1;
}

// The set is static because its address is registered and must stay valid for later tests. The
// flag keeps a second call from registering the same names again.
RomSet& LoopSet() {
    static RomSet set;
    static bool registered = false;
    if (!registered) {
        StartupRegistrations();
        set.shortName = "loopset";
        set.description = "Loop Test";
        set.machineName = "loopmachine";
        set.screenWidth = 320;
        set.screenHeight = 240;
        set.frameRate = 60.0f;
        set.initHook = InitHook;
        set.frameHook = FrameHook;
        EXPECT_TRUE(RegisterMachineDriver("loopmachine", "Loop Machine", MakeLoggingMachine));
        EXPECT_TRUE(RegisterRomSet(set.shortName, &set));
        registered = true;
    }
    return set;
}

std::vector<std::string> Tail(size_t n) {
    // Clamping to the size of the list keeps the start from falling before begin when fewer than n
    // calls were logged.
    return std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())),
                                    calls.end());
}

TEST(EmulationLoop, TheLoadSetsItsStartingStateAfterTheMachineAndTheInitHook) {
    EnsureQApplication();
    LoopSet();
    calls.clear();
    for (bool unthrottled : {false, true}) {
        App app;
        app.options.unthrottled = unthrottled;
        // Upper case on purpose: the lookup has to find loopset whatever the case of the name.
        std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "LOOPSET");
        // These fields start with values a load must not keep, so a reset that was left out would
        // show.
        app.stateSlot = 7;
        app.showFps = app.showProfile = 1;
        app.skipLevel = 5;
        app.frameCount = 12;
        app.timers[3] = ProfileTimer{5, 9, "CPU"};
        calls.clear();
        ASSERT_TRUE(app.LoadRomSet());
        EXPECT_EQ(calls, (std::vector<std::string>{"Init", "OpenVideo", "OpenSound", "initHook"}));
        EXPECT_EQ(app.throttle, unthrottled ? 0 : 1);
        EXPECT_EQ(app.stateSlot, 1);
        EXPECT_EQ(app.messageFrames, 6);  // cleared before the init hook, which may show one
        EXPECT_EQ(app.showFps, 0);
        EXPECT_EQ(app.showProfile, 0);
        EXPECT_EQ(app.skipLevel, 0);
        EXPECT_EQ(app.frameCount, 0);
        EXPECT_EQ(app.running, 1);
        EXPECT_EQ(app.machine->host, &app);
        // Slot 0 is already running after the load, while slots 1 to 8 are cleared, including the
        // one filled in above.
        EXPECT_NE(app.timers[0].start, 0);
        for (int slot = 1; slot < 9; ++slot) {
            EXPECT_EQ(app.timers[slot].start, 0) << slot;
            EXPECT_EQ(app.timers[slot].name, nullptr) << slot;
        }
    }
    // Checked outside the loop, when both Apps are destroyed, so it covers what their destructors
    // release.
    EXPECT_EQ(MachineAllocCount(), 0u);
}

// The init hook shows a message for 6 frames; 5 of the 7 frames are rendered.
TEST(EmulationLoop, FixedSkipMessageCountAndTheQuitThatEndsTheRun) {
    EnsureQApplication();
    LoopSet();
    unloadAtFrame = 0;
    App app;
    app.frameskip = 2;  // frames 2 and 6 of every 10 are skipped
    app.options.frames = 7;
    std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "loopset");
    app.gameActive = 1;
    calls.clear();
    app.Run();
    int runs = 0, renders = 0, skips = 0, sounds = 0, hooks = 0;
    for (const std::string& call : calls) {
        runs += call == "RunFrame";
        renders += call == "RenderFrame";
        skips += call == "SkipFrame";
        sounds += call == "UpdateSound";
        hooks += call == "frameHook";
    }
    EXPECT_EQ(runs, 7);
    EXPECT_EQ(skips, 2);
    EXPECT_EQ(renders, 5);
    EXPECT_EQ(sounds, 7);
    EXPECT_EQ(hooks, 7);
    // The second frame is skipped: RunFrame, then SkipFrame, then the sound.
    const std::vector<std::string> second(calls.begin() + 8, calls.begin() + 12);
    EXPECT_EQ(second, (std::vector<std::string>{"RunFrame", "SkipFrame", "UpdateSound", "frameHook"}));
    EXPECT_EQ(Tail(3), (std::vector<std::string>{"CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(app.quitRequested, 1);
    // The message counts down on rendered frames only: 6 - 5 = 1, where counting all 7 frames
    // would have used it up.
    EXPECT_EQ(app.messageFrames, 1);
}

TEST(EmulationLoop, OneStepRunsAPausedMachineForOneFrameAndLeavesItPaused) {
    EnsureQApplication();
    LoopSet();
    unloadAtFrame = 0;
    pauseAtFrame = 2;
    App app;
    // The limit is well above the 3 runs expected, so a pause that failed to hold would show as
    // extra RunFrame calls.
    app.options.frames = 6;
    std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "loopset");
    app.gameActive = 1;
    calls.clear();
    app.Run();
    // Reset at once, since the variable is shared and a later test would otherwise pause at frame
    // 2.
    pauseAtFrame = 0;
    int runs = 0, hooks = 0;
    for (const std::string& call : calls) {
        runs += call == "RunFrame";
        hooks += call == "frameHook";
    }
    EXPECT_EQ(runs, 3);   // frames 1 and 2, then the single step
    EXPECT_EQ(hooks, 2);  // never while paused
    // A run ended by the frame limit leaves the machine object in place, so its flags can still be
    // read; an unload would have set the pointer to null.
    ASSERT_NE(app.machine, nullptr);
    EXPECT_EQ(app.machine->paused, 1);
    EXPECT_EQ(app.machine->stepOnce, 0);
}

TEST(EmulationLoop, WithSoundOffTheThrottleStillFeedsSilenceToBothStreams) {
    EnsureQApplication();
    LoopSet();
    unloadAtFrame = pauseAtFrame = 0;
    withStreams = true;
    struct Case {
        uint8_t sound;
        bool unthrottled;
        int frames;  // of silence written
    };
    // Silence is due only with sound off and the throttle on. Unthrottled there is none, and with
    // sound on the machine is the one to fill the streams, which this one does not do, so the
    // cursors stay at 0.
    for (const Case& c : {Case{0, false, 3}, Case{0, true, 0}, Case{1, false, 0}}) {
        App app;
        app.soundEnabled = c.sound;
        app.options.unthrottled = c.unthrottled;
        app.options.frames = 3;
        std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "loopset");
        app.gameActive = 1;
        app.Run();
        ASSERT_NE(app.audio, nullptr);
        ASSERT_GT(app.audio->bufferBytes, 0);
        // The write cursor wraps at the end of the buffer. With 1000 bytes a frame and a buffer of
        // 2500, three frames give 3000 % 2500 = 500.
        const int32_t expected = c.frames * app.silenceBytes % app.audio->bufferBytes;
        EXPECT_EQ(app.silenceBytes, app.audio->bytesPerFrame);
        EXPECT_EQ(app.audio->writeCursor[0], expected) << int(c.sound) << c.unthrottled;
        EXPECT_EQ(app.audio->writeCursor[1], expected) << int(c.sound) << c.unthrottled;
    }
    withStreams = false;
}

TEST(EmulationLoop, AnUnloadReleasesEverythingInOrderAndGoesIdle) {
    EnsureQApplication();
    LoopSet();
    unloadAtFrame = 3;
    App app;
    app.options.headless = true;
    app.window = new MainWindow(&app);
    app.options.frames = 100;  // idle with a frame count leaves Run
    std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "loopset");
    app.gameActive = 1;
    calls.clear();
    app.Run();
    unloadAtFrame = 0;
    // The closing calls follow the third frame's hook directly, so no further frame starts once
    // the unload is posted.
    EXPECT_EQ(Tail(4), (std::vector<std::string>{"frameHook", "CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(app.gameActive, 0);
    EXPECT_EQ(app.running, 0);
    EXPECT_EQ(app.machine, nullptr);
    EXPECT_EQ(app.presenter, nullptr);
    EXPECT_EQ(app.audio, nullptr);
    EXPECT_EQ(app.inputState, nullptr);
    EXPECT_EQ(app.silenceBlock, nullptr);
    // The App is still alive here, so the unload itself must have freed everything, not the
    // destructor.
    EXPECT_EQ(MachineAllocCount(), 0u);
    EXPECT_EQ(app.exitCode, 1);
    EXPECT_EQ(app.window->windowTitle().toStdString(), "Velkor System Emulator");
}

TEST(EmulationLoop, TheFullScreenSwitchUsesTheChosenModeAndComesBackWithAFreshMenu) {
    EnsureQApplication();
    LoopSet();
    App app;
    app.options.headless = true;
    app.window = new MainWindow(&app);
    BuildMainMenu(app.window, &app);
    app.fullMode = 0;
    app.SetMenuMarks();
    std::snprintf(app.romSetName, sizeof app.romSetName, "%s", "loopset");
    ASSERT_TRUE(app.LoadRomSet());
    app.gameActive = 1;
    // Picks full screen mode 2, replacing the 0 set above; the last check of the test finds it
    // kept.
    TriggerMenuItem(app.window, ID_RESOLUTION_1024);

    // Cleared after the load so that only the calls of the switch remain: video is closed and
    // reopened, while sound and the machine carry on.
    calls.clear();
    TriggerMenuItem(app.window, ID_SWITCH_FULLSCREEN);
    EXPECT_EQ(app.fullscreen, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"CloseVideo", "OpenVideo"}));
    EXPECT_EQ(app.presenter->width, 1024.0f);
    EXPECT_EQ(app.presenter->height, 768.0f);
    EXPECT_TRUE(app.presenter->fullScreen);
    EXPECT_TRUE(app.window->menuBar()->isHidden());

    TriggerMenuItem(app.window, ID_SWITCH_FULLSCREEN);
    EXPECT_EQ(app.fullscreen, 0);
    // Back in the window the picture has the romset's own 320 by 240, not the full screen size.
    EXPECT_EQ(app.presenter->width, 320.0f);
    EXPECT_EQ(app.presenter->height, 240.0f);
    EXPECT_FALSE(app.presenter->fullScreen);
    EXPECT_FALSE(app.window->menuBar()->isHidden());
    // Walks every id from the first resolution to the sound item, which relies on their being
    // numbered in a row.
    for (int id = ID_RESOLUTION_640; id <= ID_ENABLE_SOUND; ++id)
        EXPECT_FALSE(MenuItemChecked(app.window, id)) << id;
    EXPECT_EQ(app.fullMode, 2);  // the setting stays; only the marks are gone
}

}  // namespace
