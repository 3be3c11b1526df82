#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "platform/key_codes.h"
#include "platform/settings.h"
#include "tests/loop_machine.h"
#include "tests/session/session_fixture.h"
#include "tests/session_probe.h"

namespace {

int Count(const std::string& call) { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

// A session on the loop romset, in a fresh folder, about to load.
class EmulationLoop : public ::testing::Test {
protected:
    InTempFolder folder;
    TestFrontend frontend;
    Session session{frontend};

    void SetUp() override {
        LoopSet();
        ResetLoopMachine();
        session.SetRomSetName("loopset");
    }
    void Run(int frames) {
        SessionProbe(session).options.frames = frames;
        SessionProbe(session).gameActive = true;
        session.Run();
    }
};

TEST_F(EmulationLoop, TheLoadSetsItsStartingStateAfterTheMachineAndTheInitHook) {
    for (bool unthrottled : {false, true}) {
        TestFrontend front;
        Session s(front);
        SessionProbe(s).options.unthrottled = unthrottled;
        s.SetRomSetName("LOOPSET");
        s.SetStateSlot(7);
        s.SetShowFps(true);
        SessionProbe(s).profiler.showProfile = true;
        SessionProbe(s).pacing.skipLevel = 5;
        SessionProbe(s).pacing.frameCount = 12;
        SessionProbe(s).profiler.timers[3] = ProfileTimer{5, 9, "CPU"};
        calls.clear();
        ASSERT_TRUE(s.LoadRomSet());
        EXPECT_EQ(calls, (std::vector<std::string>{"Init", "OpenVideo", "OpenSound", "initHook"}));
        EXPECT_EQ(front.calls,
                  (std::vector<std::string>{"ResizeScreen 320x240", "OpenVideo", "OpenAudio", "OpenInput"}));
        EXPECT_EQ(front.title, "Loop Test");
        EXPECT_EQ(s.Throttle(), unthrottled ? 0 : 1);
        EXPECT_EQ(s.StateSlot(), 1);
        EXPECT_EQ(s.MessageFrames(), 6);  // cleared before the init hook, which may show one
        EXPECT_EQ(s.ShowFps(), 0);
        EXPECT_EQ(SessionProbe(s).profiler.showProfile, 0);
        EXPECT_EQ(SessionProbe(s).pacing.skipLevel, 0);
        EXPECT_EQ(SessionProbe(s).pacing.frameCount, 0);
        EXPECT_EQ(s.Running(), 1);
        EXPECT_EQ(s.LoadedMachine()->host, &s);
        EXPECT_NE(SessionProbe(s).profiler.timers[0].start, 0);
        for (int slot = 1; slot < 9; ++slot) {
            EXPECT_EQ(SessionProbe(s).profiler.timers[slot].start, 0) << slot;
            EXPECT_EQ(SessionProbe(s).profiler.timers[slot].name, nullptr) << slot;
        }
    }
}

TEST_F(EmulationLoop, AFailedOpenIsReportedAndReleasesWhatTheLoadMade) {
    frontend.videoFails = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(session.LoadRomSet());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to initialize video subsystem\n");
    EXPECT_EQ(frontend.calls, (std::vector<std::string>{"ResizeScreen 320x240", "OpenVideo", "CloseAudio",
                                                        "CloseInput", "CloseVideo"}));
    EXPECT_EQ(session.LoadedMachine(), nullptr);
    EXPECT_EQ(session.Input(), nullptr);
    EXPECT_TRUE(calls.empty()) << "the machine never ran";
}

// The init hook shows a message for 6 frames; 5 of the 7 frames are rendered.
TEST_F(EmulationLoop, FixedSkipMessageCountAndTheQuitThatEndsTheRun) {
    session.SetFrameskip(2);  // frames 2 and 6 of every 10 are skipped
    Run(7);
    EXPECT_EQ(Count("RunFrame"), 7);
    EXPECT_EQ(Count("SkipFrame"), 2);
    EXPECT_EQ(Count("RenderFrame"), 5);
    EXPECT_EQ(Count("UpdateSound"), 7);
    EXPECT_EQ(Count("frameHook"), 7);
    // The second frame is skipped: RunFrame, then SkipFrame, then the sound.
    const std::vector<std::string> second(calls.begin() + 8, calls.begin() + 12);
    EXPECT_EQ(second, (std::vector<std::string>{"RunFrame", "SkipFrame", "UpdateSound", "frameHook"}));
    EXPECT_EQ(Tail(3), (std::vector<std::string>{"CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(session.QuitRequested(), 1);
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_EQ(session.MessageFrames(), 1);
    // The message on each of the five rendered frames, every one ended.
    EXPECT_EQ(frontend.texts, (std::vector<std::pair<std::string, int>>(5, {"hello", 0})));
    EXPECT_EQ(std::count(frontend.calls.begin(), frontend.calls.end(), "EndFrame"), 5);
}

// A frame that a debugger holds does not end: no picture, sound, input or frame count until
// the machine finishes it, the front end's events running meanwhile; a front end where no
// event can come (nothing could let the machine go) ends the run.
TEST_F(EmulationLoop, AFrameHeldByADebuggerEndsOnlyWhenTheMachineFinishesIt) {
    frontend.eventsWhileWaiting = true;
    heldRuns = 2;
    Run(2);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.begin() + 11),
              (std::vector<std::string>{"RunFrame held", "RunFrame held", "RunFrame", "RenderFrame",
                                        "UpdateSound", "frameHook", "RunFrame"}));
    EXPECT_EQ(frontend.waits, 2);
    EXPECT_EQ(session.FramesRun(), 2);
    EXPECT_EQ(Count("frameHook"), 2);

    ResetLoopMachine();
    TestFrontend front;
    Session s(front);
    s.SetRomSetName("loopset");
    heldRuns = 5;
    SessionProbe(s).options.frames = 2;
    SessionProbe(s).gameActive = true;
    s.Run();
    EXPECT_EQ(front.waits, 1);
    EXPECT_EQ(s.FramesRun(), 0);
    EXPECT_EQ(Tail(4), (std::vector<std::string>{"RunFrame held", "CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(s.QuitRequested(), 1);
}

TEST_F(EmulationLoop, StatusLinesOnARenderedFrame) {
    // F9 held at the load's input update shows the FPS line from the first frame; Left Ctrl+F9
    // the profiling lines, of the slots the machine named (CPU, slot 3).
    frontend.keys[DIK_F9] = 0x80;
    Run(1);
    ASSERT_EQ(frontend.texts.size(), 2u);
    const std::string fps = frontend.texts[0].first;
    EXPECT_EQ(fps.rfind("FPS: ", 0), 0u) << fps;
    EXPECT_EQ(fps.substr(fps.size() - 16), ") L A 0.00 F -10") << fps;
    EXPECT_EQ(frontend.texts[1], (std::pair<std::string, int>{"hello", 0}));

    TestFrontend front;
    front.keys[DIK_LCONTROL] = front.keys[DIK_F9] = 0x80;
    Session s(front);
    s.SetRomSetName("loopset");
    SessionProbe(s).options.frames = 2;
    SessionProbe(s).options.unthrottled = true;
    SessionProbe(s).gameActive = true;
    s.Run();
    ASSERT_EQ(front.texts.size(), 4u);
    for (int frame = 0; frame < 2; ++frame) {
        const auto& [line, y] = front.texts[2 * frame];
        EXPECT_EQ(line.rfind("CPU: ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "ms") << line;
        EXPECT_EQ(y, 45);
        EXPECT_EQ(front.texts[2 * frame + 1].first, "hello");
    }
}

TEST_F(EmulationLoop, OneStepRunsAPausedMachineForOneFrameAndLeavesItPaused) {
    pauseAtFrame = 2;
    Run(6);
    EXPECT_EQ(Count("RunFrame"), 3);   // frames 1 and 2, then the single step
    EXPECT_EQ(Count("frameHook"), 2);  // never while paused
    ASSERT_NE(session.LoadedMachine(), nullptr);
    EXPECT_EQ(session.LoadedMachine()->paused, 1);
    EXPECT_EQ(session.LoadedMachine()->stepOnce, 0);
}

TEST_F(EmulationLoop, WithSoundOffTheThrottleStillFeedsSilenceToBothStreams) {
    withStreams = true;
    struct Case {
        uint8_t sound;
        bool unthrottled;
        size_t frames;  // of silence written
    };
    for (const Case& c : {Case{0, false, 3}, Case{0, true, 0}, Case{1, false, 0}}) {
        TestFrontend front;
        front.streamBytes = 1488;
        Session s(front);
        s.SetRomSetName("loopset");
        s.SetSoundEnabled(c.sound);
        SessionProbe(s).options.unthrottled = c.unthrottled;
        SessionProbe(s).options.frames = 3;
        SessionProbe(s).gameActive = true;
        s.Run();
        EXPECT_EQ(SessionProbe(s).silenceBlock.size(), 1488u);
        for (int stream = 0; stream < 2; ++stream)
            EXPECT_EQ(front.written[stream], std::vector<int32_t>(c.frames, 1488))
                << int(c.sound) << c.unthrottled << " stream " << stream;
    }
}

TEST_F(EmulationLoop, AnUnloadReleasesEverythingInOrderAndGoesIdle) {
    unloadAtFrame = 3;
    Run(100);  // idle with a frame count leaves Run
    EXPECT_EQ(Tail(4), (std::vector<std::string>{"frameHook", "CloseVideo", "CloseSound", "SaveNvram"}));
    EXPECT_EQ(Count("RunFrame"), 3);
    const std::vector<std::string> released(frontend.calls.end() - 3, frontend.calls.end());
    EXPECT_EQ(released, (std::vector<std::string>{"CloseAudio", "CloseInput", "CloseVideo"}));
    EXPECT_EQ(session.GameActive(), 0);
    EXPECT_EQ(session.Running(), 0);
    EXPECT_EQ(session.LoadedMachine(), nullptr);
    EXPECT_EQ(session.Input(), nullptr);
    EXPECT_TRUE(SessionProbe(session).silenceBlock.empty());
    EXPECT_EQ(session.ExitCode(), 1);
    EXPECT_EQ(frontend.title, "Velkor System Emulator");
}

TEST_F(EmulationLoop, WithNothingToWaitForTheIdleStateEnds) {
    // No romset, no frame count, and a front end whose events can never come.
    session.Run();
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_TRUE(calls.empty());
}

// Without a FullMode, full screen shows the picture as large as the screen allows.
TEST_F(EmulationLoop, FullScreenUsesTheScreensOwnSizeUntilAResolutionIsChosen) {
    std::ofstream("Emulator.ini") << "[Renderer]\nSound=1\n";
    session.ReadSettings(false);
    EXPECT_EQ(session.FullMode(), Session::FULL_MODE_SCREEN);
    ASSERT_TRUE(session.LoadRomSet());
    session.ToggleFullscreen();
    EXPECT_EQ(frontend.switchWidth, 0);
    EXPECT_EQ(frontend.switchHeight, 0);
}

TEST_F(EmulationLoop, TheFullScreenSwitchUsesTheChosenModeAndComesBack) {
    ASSERT_TRUE(session.LoadRomSet());
    session.SetFullMode(2);
    calls.clear();
    session.ToggleFullscreen();
    EXPECT_EQ(session.Fullscreen(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"CloseVideo", "OpenVideo"}));
    EXPECT_EQ(frontend.calls.back(), "SwitchScreen full");
    EXPECT_EQ(frontend.switchWidth, 1024);
    EXPECT_EQ(frontend.switchHeight, 768);
    session.SetFullMode(7);  // out of range: the screen's own size
    session.ToggleFullscreen();
    EXPECT_EQ(session.Fullscreen(), 0);
    EXPECT_EQ(frontend.calls.back(), "SwitchScreen window");
    EXPECT_EQ(frontend.switchWidth, 320);
    EXPECT_EQ(frontend.switchHeight, 240);
    session.ToggleFullscreen();
    EXPECT_EQ(frontend.switchWidth, 0);
    EXPECT_EQ(frontend.switchHeight, 0);
    session.ToggleFullscreen();
    session.SetFullMode(Session::FULL_MODE_SCREEN);
    session.ToggleFullscreen();
    EXPECT_EQ(frontend.switchWidth, 0);
    EXPECT_EQ(frontend.switchHeight, 0);
}

TEST_F(EmulationLoop, TheRecordingHoldsEveryMixedFrameAcrossLoads) {
    mixes = true;
    unloadAtFrame = 2;
    SessionProbe(session).options.recordAudio = "sound.wav";
    Run(100);  // two frames, unload, idle: leave
    SessionProbe(session).gameActive = true;
    unloadAtFrame = 0;
    SessionProbe(session).options.frames = 1;
    session.Run();  // one frame more, in the same file
    std::ifstream in("sound.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 44u + 3 * 3 * 4);
    // The third sample of each frame carries the machine's frame number (a new machine counts
    // from 0 again).
    const int expected[3] = {0, 1, 0};
    for (int frame = 0; frame < 3; ++frame) {
        const size_t at = 44 + frame * 12 + 8;
        EXPECT_EQ(static_cast<int16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8), expected[frame]);
    }

    // A file that cannot be written: one console line, and the run goes on.
    TestFrontend front;
    Session s(front);
    s.SetRomSetName("loopset");
    SessionProbe(s).options.recordAudio = "no-such-folder/sound.wav";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(s.LoadRomSet());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Unable to write the audio recording no-such-folder/sound.wav\n");
}

TEST_F(EmulationLoop, ScriptedKeysReachThePortsBeforeTheirFrame) {
    std::ofstream("coin.txt") << "2 6 down\n3 6 up\n";
    RunOptions options;
    options.inputScript = "coin.txt";
    options.romSet = "loopset";
    options.frames = 3;
    ASSERT_TRUE(session.Start(options));
    session.Run();
    // The hook of frame n sees the update that precedes frame n + 1: the coin (key 5, bit 4 of
    // port 4) goes down before frame 2 and up before frame 3.
    EXPECT_EQ(port4Seen, (std::vector<uint8_t>{0xEF, 0xFF, 0xFF}));
    EXPECT_EQ(frontend.keys[DIK_5], 0);
}

// A state, NVRAM or settings write at the end of a run that fails (each with its line) makes
// the exit status 1; the run itself still ends as it would.
TEST_F(EmulationLoop, AWriteThatFailsAtTheEndMakesTheExitStatusOne) {
    struct Case {
        const char* what;
        std::function<void(Session&)> spoil;
        const char* line;
    } cases[] = {
        {"nothing fails", [](Session&) {}, ""},
        {"the exit state",
         [](Session& s) {
             SessionProbe(s).options.exitSaveSlot = 3;
             std::ofstream("STATES") << "a file where the folder should be";
         },
         "Unable to write STATES/loopset3.sta: Not a directory\n"},
        {"the NVRAM", [](Session&) { nvramFails = true; }, ""},
        {"the settings", [](Session&) { std::filesystem::create_directory("Emulator.ini"); },
         "Unable to write Emulator.ini: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempFolder each;
        ResetLoopMachine();
        TestFrontend front;
        Session s(front);
        s.SetRomSetName("loopset");
        c.spoil(s);
        SessionProbe(s).options.frames = 2;
        SessionProbe(s).gameActive = true;
        ::testing::internal::CaptureStderr();
        s.Run();
        s.SaveSettings();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(Tail(1), std::vector<std::string>{"SaveNvram"}) << "the run ended as it would";
        EXPECT_EQ(s.ExitCode(), std::string(c.what) == "nothing fails" ? 0 : 1);
    }
}

}  // namespace

namespace {

// Another romset chosen while one runs: the running one is unloaded only once every file of
// the new one was found; otherwise the load is given up as a failed one and the game plays on.
TEST_F(EmulationLoop, AReplacementWhoseFilesAreMissingLeavesTheGameRunning) {
    struct Choosing : TestFrontend {
        Session* session = nullptr;
        int pumps = 0;
        std::vector<bool> loadsEnded;
        void LoadEnds(bool loaded) override { loadsEnded.push_back(loaded); }
        bool ProcessEvents(bool wait) override {
            if (++pumps == 3) {  // crysking's files are in no folder here
                session->SetRomSetName("crysking");
                session->PostPrivateMessage(PrivateMessage::Unload);
                session->PostPrivateMessage(PrivateMessage::Load);
            }
            return TestFrontend::ProcessEvents(wait);
        }
    } front;
    Session s(front);
    front.session = &s;
    s.SetRomSetName("loopset");
    SessionProbe(s).options.frames = 6;
    SessionProbe(s).gameActive = true;
    ::testing::internal::CaptureStderr();
    s.Run();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to load. FileName: bcsv0004f01.u1"), std::string::npos) << err;
    EXPECT_EQ(s.FramesRun(), 6) << "the game ran on to its frame count";
    EXPECT_EQ(Count("SaveNvram"), 1) << "unloaded once, at the end";
    EXPECT_EQ(front.loadsEnded, (std::vector<bool>{true, false}));
}

}  // namespace

namespace {

// A session reads and writes the settings file it was given (the one its program chose) and no
// other, the ROM folders of its loads included: two sessions in one process keep apart.
TEST_F(EmulationLoop, ASessionKeepsToTheSettingsFileItWasGiven) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=1\n[RomDirs]\nDir1=here\n";
    std::filesystem::create_directory("user");
    std::ofstream("user/Emulator.ini") << "[Renderer]\nFrameskip=4\n[RomDirs]\nDir1=there\n";
    TestFrontend otherFrontend;
    Session other(otherFrontend);
    other.SetSettingsFile("user/Emulator.ini");
    other.SetRomSetName("loopset");
    session.ReadSettings(false);
    other.ReadSettings(false);
    EXPECT_EQ(session.Frameskip(), 1);
    EXPECT_EQ(other.Frameskip(), 4);
    other.SetFrameskip(6);
    ASSERT_TRUE(other.WriteSettings());
    EXPECT_EQ(GetProfileInt("Renderer", "Frameskip", 99, "user/Emulator.ini"), 6);
    EXPECT_EQ(GetProfileInt("Renderer", "Frameskip", 99), 1);
    ASSERT_TRUE(session.LoadRomSet());
    ASSERT_TRUE(other.LoadRomSet());
    EXPECT_EQ(session.LoadedMachine()->romLoader->SearchedFolders(),
              (std::vector<std::string>{"ROMS", "here"}));
    EXPECT_EQ(other.LoadedMachine()->romLoader->SearchedFolders(),
              (std::vector<std::string>{"ROMS", "there"}));
    other.Unload();
    session.Unload();
}

// A romset's own settings (CFG/<romset>.ini) are in force from its load to its unload; what
// changes meanwhile goes to that file, and Emulator.ini keeps the global values.
TEST_F(EmulationLoop, ARomsetsOwnSettingsApplyWhileItRunsAndTheGlobalOnesStay) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nFastForwardLimit=2\n";
    std::filesystem::create_directory("CFG");
    std::ofstream("CFG/loopset.ini") << "[Renderer]\nFrameskip=3\n[Emulator]\nFastForwardLimit=8\nRewind=7\n";
    session.ReadSettings(false);
    ASSERT_TRUE(session.LoadRomSet());
    EXPECT_TRUE(session.OwnSettings());
    EXPECT_EQ(session.Frameskip(), 3);
    EXPECT_EQ(session.Play().fastForwardLimit, 8);
    EXPECT_TRUE(session.Play().rewindEnabled) << "out of range: the global value";
    session.SetFrameskip(5);  // as the hotkey would
    ASSERT_TRUE(session.WriteSettings());
    EXPECT_EQ(GetProfileInt("Renderer", "Frameskip", 99), 0);
    EXPECT_EQ(GetProfileInt("Emulator", "FastForwardLimit", 99), 2);
    session.Unload();
    EXPECT_FALSE(session.OwnSettings());
    EXPECT_EQ(session.Frameskip(), 0);
    EXPECT_EQ(session.Play().fastForwardLimit, 2);
    EXPECT_EQ(GetProfileInt("Renderer", "Frameskip", 99, "CFG/loopset.ini"), 5);

    // Turned off while it runs: the file goes and the global values come back.
    ASSERT_TRUE(session.LoadRomSet());
    EXPECT_EQ(session.Frameskip(), 5);
    session.SetOwnSettings(false);
    EXPECT_FALSE(std::filesystem::exists("CFG/loopset.ini"));
    EXPECT_EQ(session.Frameskip(), 0);
    // And on again: the values in force become its own.
    session.SetFrameskip(2);
    session.SetOwnSettings(true);
    EXPECT_EQ(GetProfileInt("Renderer", "Frameskip", 99, "CFG/loopset.ini"), 2);
    session.Unload();
}

}  // namespace
