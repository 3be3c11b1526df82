// Fast-forward, rewind, the screenshot hotkey and the state slots with their pictures and
// undo, on the BIOS demo run by a session in-process, with a fixed local time so that runs
// repeat exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_machine.h"
#include "board/board_romsets.h"
#include "core/frame_texture.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"
#include "platform/clock.h"
#include "platform/key_codes.h"
#include "session/hotkeys.h"
#include "session/input_mapping.h"
#include "session/state_slots.h"
#include "tests/session/session_fixture.h"

namespace {

namespace fs = std::filesystem;

using Picture = std::vector<uint16_t>;
using Samples = std::vector<int16_t>;

void FixedTime(std::tm& out) {
    out = {};
    out.tm_year = 126;  // 2026-12-21 14:05:09
    out.tm_mon = 11;
    out.tm_mday = 21;
    out.tm_hour = 14;
    out.tm_min = 5;
    out.tm_sec = 9;
}

// Records every picture drawn and every write to sound stream 0; `eachFrame` runs at the end
// of every loop iteration, where a menu command would.
// The clock is fixed, for the machine and the screenshots' names.
class RecordingFrontend : public TestFrontend {
public:
    int clockAhead = 0;  // seconds past the fixed time
    void LocalTime(std::tm& out) override {
        FixedTime(out);
        out.tm_sec += clockAhead;
    }
    std::vector<Picture> pictures;
    std::vector<Samples> stream0;
    std::function<void(Session&)> eachFrame;
    std::function<void(Session&)> whileHeld;  // at each wait for an event of a held frame
    Session* session = nullptr;
    std::vector<int> volumes, latencies;

    RecordingFrontend() { streamBytes = 1488; }
    void DrawFrame(FrameTexture* texture) override {
        Picture picture(320 * 240);
        const auto* pixels = static_cast<const uint16_t*>(texture->storage);
        for (int y = 0; y < 240; ++y)
            std::memcpy(&picture[static_cast<size_t>(y) * 320],
                        pixels + static_cast<size_t>(y) * texture->width, 640);
        pictures.push_back(std::move(picture));
    }
    void WriteSoundStream(int stream, const void* samples, int32_t bytes) override {
        if (stream != 0) return;
        const auto* s = static_cast<const int16_t*>(samples);
        stream0.emplace_back(s, s + bytes / 2);
    }
    void SetVolume(int percent) override { volumes.push_back(percent); }
    void SetAudioLatency(int frames) override { latencies.push_back(frames); }
    bool ProcessEvents(bool wait) override {
        if (!wait && eachFrame && session) eachFrame(*session);
        if (wait && whileHeld && session) {
            whileHeld(*session);
            return true;
        }
        return TestFrontend::ProcessEvents(wait);
    }
};

bool Silent(const Samples& samples) {
    for (int16_t s : samples)
        if (s != 0) return false;
    return true;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A session on the demo BIOS, unthrottled, rendering every frame, in a fresh folder.
class PlayFeatures : public testing::Test {
protected:
    InTempFolder folder;

    void SetUp() override {
        StartupRegistrations();
        std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n";
    }

    // Runs `frames` loop iterations with the scripted keys (and what else `options` holds).
    // Each run starts from the same SRAM: the demo counts its starts there.
    void Run(RecordingFrontend& frontend, int frames, const std::string& script, RunOptions options = {},
             bool resume = false) {
        fs::remove_all("NVDATA");
        Session session(frontend);
        frontend.session = &session;
        session.ReadSettings(false);
        session.SetResume(resume);
        if (!script.empty()) {
            std::ofstream("keys.txt") << script;
            options.inputScript = "keys.txt";
        }
        options.romSet = "velkorbios";
        options.romDir = VELKOR_BINARY_DIR "/demo-roms";
        options.unthrottled = true;
        options.frames = frames;
        ASSERT_TRUE(session.Start(options));
        session.Run();
        ASSERT_EQ(session.ExitCode(), 0);
        ASSERT_EQ(session.FramesRun(), frames);
        frontend.session = nullptr;
    }
};

TEST_F(PlayFeatures, RewindShowsEveryFrameBackAndPlaysOnExactlyAsTheStraightRunFromWhereItLanded) {
    RecordingFrontend straight;
    Run(straight, 400, "");
    ASSERT_EQ(straight.pictures.size(), 400u);

    // Backquote held through iterations 200 to 259: 60 frames back from frame 199.
    RecordingFrontend rewound;
    Run(rewound, 460, "200 0x29 down\n260 0x29 up\n");
    ASSERT_EQ(rewound.pictures.size(), 460u);
    ASSERT_EQ(rewound.stream0.size(), 460u);
    auto shown = [](RecordingFrontend& f, int iteration) {
        return f.pictures[static_cast<size_t>(iteration - 1)];
    };
    for (int k = 1; k < 200; ++k) ASSERT_TRUE(shown(rewound, k) == shown(straight, k)) << k;
    for (int k = 200; k < 260; ++k) {
        EXPECT_TRUE(shown(rewound, k) == shown(straight, 398 - k)) << "rewinding, iteration " << k;
        EXPECT_TRUE(Silent(rewound.stream0[static_cast<size_t>(k - 1)])) << k;
    }
    // The last picture shown was frame 139's; the machine stood at the point before it, and
    // plays on from there: pictures and sound as the straight run's from that frame on.
    const int interval = 8;
    const int landed = 139 / interval * interval;
    bool sounded = false;
    for (int j = 0; 260 + j <= 460 && landed + 1 + j <= 400; ++j) {
        const int k = 260 + j, f = landed + 1 + j;
        ASSERT_TRUE(shown(rewound, k) == shown(straight, f)) << "iteration " << k << ", frame " << f;
        ASSERT_TRUE(rewound.stream0[static_cast<size_t>(k - 1)] ==
                    straight.stream0[static_cast<size_t>(f - 1)])
            << k;
        sounded = sounded || !Silent(straight.stream0[static_cast<size_t>(f - 1)]);
    }
    EXPECT_TRUE(sounded) << "the demo played nothing to compare";
}

// A debugger that would stop at every interrupt does not stop the frames that rewind runs
// again for their pictures; it stops the first frame played on after the rewind, and while
// that frame is held rewind cannot start (its points lie between frames). Let go, the run
// shows and plays what the run without a debugger did.
TEST_F(PlayFeatures, RewindRunsFramesAgainPastTheDebuggerAndWaitsWhileItHoldsAFrame) {
    const std::string script = "200 0x29 down\n260 0x29 up\n";
    RecordingFrontend plain;
    Run(plain, 300, script);

    RecordingFrontend debugged;
    Debugger* debugger = nullptr;  // the session's machine's, while it runs
    uint64_t stops = 0;
    debugged.eachFrame = [&](Session& s) {
        if (s.FramesRun() == 199) {
            debugger = MachineDebugger(*s.LoadedMachine());
            debugger->SetBreakOnInterrupt(true);
        }
        if (debugger) stops = debugger->StopCount();
    };
    int waits = 0;
    bool rewoundWhileHeld = true;
    debugged.whileHeld = [&](Session& s) {
        ++waits;
        s.SetRewinding(true);
        rewoundWhileHeld = s.Rewinding();
        s.SetRewinding(false);
        EXPECT_EQ(debugger->LastStop().reason, StopReason::Interrupt);
        debugger->SetBreakOnInterrupt(false);
        debugger->Continue();
    };
    Run(debugged, 300, script);
    EXPECT_EQ(stops, 1u);
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(rewoundWhileHeld);
    ASSERT_EQ(debugged.pictures.size(), plain.pictures.size());
    for (size_t i = 0; i < plain.pictures.size(); ++i) {
        ASSERT_TRUE(debugged.pictures[i] == plain.pictures[i]) << "iteration " << i + 1;
        ASSERT_TRUE(debugged.stream0[i] == plain.stream0[i]) << "iteration " << i + 1;
    }
}

// A stop is told to the front end (the window opens its debugger) and the held picture says
// it; meanwhile the hotkeys act (F3 resets and holds at the first instruction, F10 twice
// loads a state) and the game controls pressed stay held, for the frame to go on with.
TEST_F(PlayFeatures, WhileAFrameIsHeldTheStopIsToldAndTheHotkeysAndControlsWork) {
    struct HeldFrontend : RecordingFrontend {
        std::vector<std::string> told;
        void MachineStopped(const char* why) override { told.push_back(why); }
        bool ShowsHeldPicture() const override { return true; }
        bool Drew(const std::string& text) const {
            for (const auto& [line, y] : texts)
                if (line.find(text) != std::string::npos) return true;
            return false;
        }
    } frontend;
    Debugger* debugger = nullptr;
    frontend.eachFrame = [&](Session& s) {
        if (s.FramesRun() != 10) return;
        debugger = MachineDebugger(*s.LoadedMachine());
        debugger->Pause();
    };
    int waits = 0;
    frontend.whileHeld = [&](Session& s) {
        uint8_t* keys = frontend.keys;
        switch (++waits) {
        case 1:
            ASSERT_EQ(frontend.told.size(), 1u);
            EXPECT_NE(frontend.told[0].find(": paused"), std::string::npos) << frontend.told[0];
            EXPECT_TRUE(frontend.Drew(frontend.told[0]));
            keys[DIK_F3] = keys[DIK_5] = 0x80;
            break;
        case 2:
            EXPECT_EQ(debugger->LastStop().reason, StopReason::Reset);
            ASSERT_EQ(frontend.told.size(), 2u);
            EXPECT_NE(frontend.told[1].find(": reset"), std::string::npos) << frontend.told[1];
            EXPECT_EQ(s.Input()->ports[4] & 0x10, 0) << "the coin key is held";
            keys[DIK_F3] = 0;
            keys[DIK_F10] = 0x80;
            break;
        case 3:
            EXPECT_TRUE(frontend.Drew("Loading Savestate 1. Confirm..."));
            keys[DIK_F10] = 0;
            break;
        case 4:
            keys[DIK_F10] = 0x80;
            break;
        default:
            EXPECT_TRUE(frontend.Drew("State 1 Empty"));
            std::memset(keys, 0, sizeof frontend.keys);
            debugger->Continue();
        }
    };
    Run(frontend, 30, "");
    EXPECT_EQ(waits, 5);
    EXPECT_EQ(frontend.told.size(), 2u);
}

// Step Back and Reverse Continue run again from the newest rewind point what ran since: each
// step back gives the state the forward steps had at that instruction (registers and main
// RAM), reverse continue the state at the last hit of a breakpoint, and the run let go from
// there shows and plays what the plain run did.
TEST_F(PlayFeatures, StepBackAndReverseContinueGiveTheStatesOfTheRunForward) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nRewind=1\n";
    RecordingFrontend plain;
    Run(plain, 40, "");

    struct State {
        uint32_t words[12];
        size_t ram;
        bool operator==(const State&) const = default;
    };
    auto Of = [](Session& s) {
        auto& board = static_cast<BoardMachine&>(*s.LoadedMachine());
        State state{};
        for (unsigned n = 0; n < 12; ++n) state.words[n] = board.cpu.Word(n);
        state.ram = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(board.memory.mainRam.get()), MAIN_RAM_SIZE));
        return state;
    };
    RecordingFrontend debugged;
    Debugger* debugger = nullptr;
    debugged.eachFrame = [&](Session& s) {
        if (s.FramesRun() != 20) return;
        debugger = MachineDebugger(*s.LoadedMachine());
        debugger->Pause();
    };
    constexpr int STEPS = 40;
    std::map<uint64_t, State> forward;  // by instructions run: the state before the next one
    int waits = 0;
    bool checked = false;
    debugged.whileHeld = [&](Session& s) {
        ++waits;
        if (waits <= STEPS) {
            forward[debugger->InstructionsRun()] = Of(s);
            debugger->Step();
            return;
        }
        const uint64_t here = debugger->InstructionsRun();
        forward[here] = Of(s);
        std::string why;
        for (uint64_t count = here; count > forward.begin()->first; --count) {
            ASSERT_TRUE(s.StepBackInstruction(why)) << why;
            ASSERT_EQ(debugger->InstructionsRun(), count - 1);
            ASSERT_EQ(debugger->LastStop().reason, StopReason::StepBack);
            ASSERT_TRUE(Of(s) == forward.at(count - 1)) << "at " << count - 1;
        }
        // A breakpoint at an instruction the steps passed: the last hit before where it stood.
        auto chosen = std::next(forward.begin(), STEPS / 2);
        const uint32_t pc = chosen->second.words[8];
        debugger->SetBreakpoint(pc, true);
        // From the newest place again (the first step's), run forward to the end of the steps.
        debugger->RunToInstruction(here, StopReason::Pause);
        auto& board = static_cast<BoardMachine&>(*s.LoadedMachine());
        ASSERT_FALSE(board.RunFrame());
        ASSERT_TRUE(Of(s) == forward.at(here));
        uint64_t last = 0;
        for (const auto& [count, state] : forward)
            if (count < here && state.words[8] == pc) last = count;
        ASSERT_TRUE(s.ReverseContinue(why)) << why;
        EXPECT_EQ(debugger->InstructionsRun(), last);
        EXPECT_TRUE(Of(s) == forward.at(last));
        debugger->SetBreakpoint(pc, false);
        EXPECT_FALSE(s.ReverseContinue(why));
        EXPECT_EQ(why, "no breakpoint or watchpoint hit in the rewind history");
        checked = true;
        debugger->Continue();
    };
    Run(debugged, 40, "");
    EXPECT_TRUE(checked);
    ASSERT_EQ(debugged.pictures.size(), plain.pictures.size());
    for (size_t i = 0; i < plain.pictures.size(); ++i) {
        ASSERT_TRUE(debugged.pictures[i] == plain.pictures[i]) << "iteration " << i + 1;
        ASSERT_TRUE(debugged.stream0[i] == plain.stream0[i]) << "iteration " << i + 1;
    }
}

// The symbols beside the ROM image (the demo's build writes them there) come with the load.
TEST_F(PlayFeatures, SymbolsBesideTheRomImageAreLoadedWithIt) {
    RecordingFrontend frontend;
    uint32_t mainLoop = 0;
    frontend.eachFrame = [&](Session& s) {
        const Debugger* debugger = AttachedDebugger(*s.LoadedMachine());
        ASSERT_NE(debugger, nullptr);
        EXPECT_TRUE(debugger->Symbols().Find("main_loop", mainLoop));
    };
    Run(frontend, 2, "");
    EXPECT_NE(mainLoop, 0u);
}

// Reverse Continue looks back through the older stretches of the rewind history when nothing
// hit since the newest point: here a breakpoint that holds only in a frame twenty frames back
// (the demo counts its frames at V_FRAMES). The run from there goes on as it went the first
// time, frame after frame.
TEST_F(PlayFeatures, ReverseContinueGoesBackThroughOlderRewindPoints) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nRewind=1\n";
    constexpr uint32_t V_FRAMES = 0x02000004;
    auto Hash = [](Session& s) {
        auto& board = static_cast<BoardMachine&>(*s.LoadedMachine());
        size_t h = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(board.memory.mainRam.get()), MAIN_RAM_SIZE));
        for (unsigned n = 0; n < 12; ++n) h = h * 31 + board.cpu.Word(n);
        return h;
    };
    auto FrameCount = [](Session& s) {
        auto& board = static_cast<BoardMachine&>(*s.LoadedMachine());
        uint32_t v;
        std::memcpy(&v, board.memory.mainRam.get() + (V_FRAMES - 0x02000000), 4);
        return v;
    };
    RecordingFrontend frontend;
    std::map<uint32_t, size_t> forward;  // frame count -> state at the frame's end, the first time
    Debugger* debugger = nullptr;
    int compared = 0;
    bool reversed = false;
    frontend.eachFrame = [&](Session& s) {
        const uint32_t frames = FrameCount(s);
        if (!reversed) {
            forward[frames] = Hash(s);
        } else if (forward.count(frames)) {
            EXPECT_EQ(Hash(s), forward[frames]) << "frame count " << frames;
            ++compared;
        }
        if (s.FramesRun() == 40 && !reversed) {
            debugger = MachineDebugger(*s.LoadedMachine());
            debugger->Pause();
        }
    };
    uint32_t mainLoop = 0;
    frontend.whileHeld = [&](Session& s) {
        if (reversed) return debugger->Continue();
        ASSERT_TRUE(debugger->Symbols().Find("main_loop", mainLoop));
        const uint32_t target = FrameCount(s) - 20;
        Breakpoint b;
        b.address = mainLoop;
        b.condition = "[" + std::to_string(V_FRAMES) + "] == " + std::to_string(target);
        std::string why;
        ASSERT_TRUE(debugger->SetBreakpoint(b, why)) << why;
        ASSERT_TRUE(s.ReverseContinue(why)) << why;
        reversed = true;
        auto& board = static_cast<BoardMachine&>(*s.LoadedMachine());
        EXPECT_EQ(board.cpu.PC, mainLoop);
        EXPECT_EQ(FrameCount(s), target);
        EXPECT_EQ(debugger->LastStop().reason, StopReason::ReverseContinue);
        debugger->SetBreakpoint(mainLoop, false);
        debugger->Continue();
    };
    Run(frontend, 60, "");
    EXPECT_TRUE(reversed);
    EXPECT_GE(compared, 15);
}

TEST_F(PlayFeatures, HeldTabRunsFastAndMutedAndChangesNothingTheMachineDoes) {
    RunOptions record;
    record.recordAudio = "plain.wav";
    RecordingFrontend plain;
    Run(plain, 200, "", record);

    record.recordAudio = "fast.wav";
    RecordingFrontend fast;
    std::vector<int> fastIterations;
    fast.eachFrame = [&](Session& s) {
        if (s.FastForwarding()) fastIterations.push_back(static_cast<int>(s.FramesRun()));
    };
    Run(fast, 200, "100 0x0F down\n160 0x0F up\n", record);
    // Held from the update after iteration 99 to the one after 159.
    ASSERT_EQ(fastIterations.size(), 60u);
    EXPECT_EQ(fastIterations.front(), 99);
    EXPECT_EQ(fastIterations.back(), 158);
    bool sounded = false;
    for (size_t i = 0; i < 200; ++i) {
        const bool held = i >= 99 && i < 159;  // iterations 100 to 159
        if (held) {
            EXPECT_TRUE(Silent(fast.stream0[i])) << i;
            sounded = sounded || !Silent(plain.stream0[i]);
        } else {
            EXPECT_TRUE(fast.stream0[i] == plain.stream0[i]) << i;
        }
    }
    EXPECT_TRUE(sounded) << "the demo played nothing while Tab was held";
    // Only what is played is muted: the same frames, mixed and recorded as without it.
    EXPECT_TRUE(fast.pictures == plain.pictures);
    EXPECT_TRUE(FileBytes("fast.wav") == FileBytes("plain.wav"));
}

// Run-ahead shows each frame the picture of the frames after it, as they run with the input
// of the moment: the picture of the frame N frames on. A key shows N frames sooner. The run
// itself (its sound, its recording, the states it reaches) is the plain run's.
TEST_F(PlayFeatures, RunAheadShowsThePictureOfTheFramesAheadAndLeavesTheRunAsItWas) {
    const std::string keys = "60 0x02 down\n90 0x02 up\n";  // 1, Player 1 Start
    RunOptions record;
    record.recordAudio = "plain.wav";
    record.exitSaveSlot = 1;
    RecordingFrontend plain;
    Run(plain, 130, keys, record);
    const std::string plainState = FileBytes("STATES/velkorbios1.sta");
    ASSERT_FALSE(plainState.empty());
    for (int ahead : {1, 2}) {
        SCOPED_TRACE(ahead);
        std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nRunAhead=" << ahead << "\n";
        record.recordAudio = "ahead.wav";
        RecordingFrontend shown;
        Run(shown, 130 - ahead, keys, record);
        ASSERT_EQ(shown.pictures.size(), static_cast<size_t>(130 - ahead));
        int differing = 0;
        for (int k = 0; k < 130 - ahead; ++k) {
            // Frames run ahead across a change of the keys guessed them unchanged.
            const bool guessed = (k >= 59 - ahead && k < 59) || (k >= 89 - ahead && k < 89);
            if (guessed)
                differing += shown.pictures[k] != plain.pictures[k + ahead];
            else
                ASSERT_TRUE(shown.pictures[k] == plain.pictures[k + ahead]) << "frame " << k;
        }
        // The demo lights a control the frame after the one that read it: two frames ahead
        // guess past that.
        if (ahead == 2) {
            EXPECT_GT(differing, 0) << "the key changed nothing on screen";
        }
        for (size_t i = 0; i < shown.stream0.size(); ++i)
            ASSERT_TRUE(shown.stream0[i] == plain.stream0[i]) << i;
        // The recording and the state at the exit, after as many frames, are the plain run's.
        RecordingFrontend rest;
        std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nRunAhead=" << ahead << "\n";
        Run(rest, 130, keys, record);
        EXPECT_TRUE(FileBytes("ahead.wav") == FileBytes("plain.wav"));
        EXPECT_TRUE(FileBytes("STATES/velkorbios1.sta") == plainState);
    }
}

TEST_F(PlayFeatures, AHotkeyOnAKeyMappedToAGameControlDoesNothing) {
    InputPortTable table = *FindRomSet("velkorbios")->inputPorts;
    table.entries[4].code = DIK_TAB;  // Player 1 Button 1
    EXPECT_EQ(GameControlOn(&table, ControlCode::Key(DIK_TAB)), &table.entries[4]);
    EXPECT_EQ(GameControlOn(&table, ControlCode::Key(DIK_GRAVE)), nullptr);
    EXPECT_EQ(GameControlOn(&table, ControlCode{}), nullptr);
    const uint8_t analog[8] = {};
    ASSERT_TRUE(WriteInputMappingFile("CFG/velkorbios.input", &table, analog));
    RecordingFrontend frontend;
    bool fast = false;
    frontend.eachFrame = [&](Session& s) { fast = fast || s.FastForwarding(); };
    Run(frontend, 60, "10 0x0F down\n50 0x0F up\n");
    EXPECT_FALSE(fast);
}

TEST_F(PlayFeatures, F12WritesThePictureAsTheExitScreenshotAndSaysWhereOrWhyNot) {
    // F12 in the update after frame 100, the last: the picture --screenshot writes at exit.
    RunOptions shot;
    shot.screenshot = "exit.png";
    RecordingFrontend frontend;
    Run(frontend, 100, "101 0x58 down\n", shot);
    const std::string path = "SCREENSHOTS/velkorbios-20261221-140509.png";
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_TRUE(FileBytes(path) == FileBytes("exit.png"));

    // Twice more in the same second: files beside the first, and the message names the last.
    std::string message;
    frontend.eachFrame = [&](Session& s) {
        if (s.FramesRun() == 25) message = s.Message();
    };
    Run(frontend, 30, "10 0x58 down\n11 0x58 up\n20 0x58 down\n");
    EXPECT_EQ(message, "Screenshot saved: SCREENSHOTS/velkorbios-20261221-140509-3.png");
    EXPECT_TRUE(fs::is_regular_file("SCREENSHOTS/velkorbios-20261221-140509-2.png"));

    fs::remove_all("SCREENSHOTS");
    std::ofstream("SCREENSHOTS") << "a file where the folder goes";
    Run(frontend, 30, "20 0x58 down\n");
    EXPECT_EQ(message, "Screenshot not saved: cannot make the folder SCREENSHOTS");
}

TEST_F(PlayFeatures, SavedSlotsHaveTheirPictureAndDateAndEachOperationIsUndoneOnce) {
    RecordingFrontend frontend;
    std::vector<uint8_t> beforeLoad, afterLoad, afterUndo;
    std::string firstSave, firstPicture, secondSave, exitPicture;
    fs::file_time_type firstTime;
    std::vector<StateSlotInfo> listed;
    bool undoneTwice = true;
    frontend.eachFrame = [&](Session& s) {
        Machine& machine = *s.LoadedMachine();
        auto snapshot = [&machine] {
            std::vector<uint8_t> block(machine.SnapshotSize());
            machine.SaveSnapshot(block.data());
            return block;
        };
        switch (s.FramesRun()) {
        case 20:
            EXPECT_FALSE(s.CanUndoSaveState());
            ASSERT_TRUE(s.SaveState(3));
            firstSave = FileBytes("STATES/velkorbios3.sta");
            firstPicture = FileBytes("STATES/velkorbios3.png");
            firstTime = fs::last_write_time("STATES/velkorbios3.sta");
            break;
        case 60:
            fs::last_write_time("STATES/velkorbios3.sta", firstTime - std::chrono::hours(1));
            firstTime = fs::last_write_time("STATES/velkorbios3.sta");
            ASSERT_TRUE(s.SaveState(3));
            secondSave = FileBytes("STATES/velkorbios3.sta");
            EXPECT_TRUE(s.CanUndoSaveState());
            EXPECT_TRUE(s.UndoSaveState());
            EXPECT_EQ(s.Message(), std::string("Save State undone"));
            undoneTwice = s.UndoSaveState();
            EXPECT_EQ(s.Message(), std::string("No state save to undo"));
            break;
        case 70:
            ASSERT_TRUE(s.SaveState(6));  // a slot that was empty
            ASSERT_TRUE(s.UndoSaveState());
            listed = ListStateSlots("velkorbios");
            break;
        case 100:
            // A slot never saved loads nothing, and so leaves nothing to undo.
            EXPECT_EQ(s.LoadState(8), StateLoadResult::Empty);
            EXPECT_FALSE(s.CanUndoLoadState());
            beforeLoad = snapshot();
            EXPECT_EQ(s.LoadState(3), StateLoadResult::Loaded);
            afterLoad = snapshot();
            EXPECT_TRUE(s.CanUndoLoadState());
            EXPECT_TRUE(s.UndoLoadState());
            afterUndo = snapshot();
            EXPECT_FALSE(s.CanUndoLoadState());
            EXPECT_FALSE(s.UndoLoadState());
            break;
        }
    };
    RunOptions shot;
    shot.screenshot = "exit.png";
    Run(frontend, 20, "", shot);  // what the picture of frame 20 is
    exitPicture = FileBytes("exit.png");
    fs::remove_all("STATES");
    Run(frontend, 120, "");

    EXPECT_TRUE(firstPicture == exitPicture);
    EXPECT_TRUE(secondSave != firstSave);
    EXPECT_TRUE(FileBytes("STATES/velkorbios3.sta") == firstSave);
    EXPECT_TRUE(FileBytes("STATES/velkorbios3.png") == firstPicture);
    EXPECT_EQ(fs::last_write_time("STATES/velkorbios3.sta"), firstTime);
    EXPECT_FALSE(undoneTwice);
    EXPECT_FALSE(fs::exists("STATES/velkorbios6.sta"));
    EXPECT_FALSE(fs::exists("STATES/velkorbios6.png"));

    ASSERT_EQ(listed.size(), 10u);
    for (const StateSlotInfo& slot : listed) {
        EXPECT_EQ(slot.saved, slot.slot == 3) << slot.slot;
        EXPECT_EQ(slot.picturePath, "STATES/velkorbios" + std::to_string(slot.slot) + ".png");
    }
    const auto listedTime = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(firstTime));
    EXPECT_EQ(listed[3].savedAt, listedTime);

    EXPECT_TRUE(afterLoad != beforeLoad);
    EXPECT_TRUE(afterUndo == beforeLoad);
}

TEST_F(PlayFeatures, WithRewindOffTheKeySaysSoAndNothingIsKept) {
    std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\n[Emulator]\nRewind=0\n";
    RecordingFrontend plain;
    Run(plain, 20, "");
    RecordingFrontend frontend;
    std::string message;
    size_t points = 1;
    frontend.eachFrame = [&](Session& s) {
        if (s.FramesRun() == 12) {
            message = s.Message();
            points = s.Rewind().Points();
        }
    };
    Run(frontend, 20, "10 0x29 down\n15 0x29 up\n");
    EXPECT_EQ(message, "Rewind is off (Emulator > Options...)");
    EXPECT_EQ(points, 0u);
    EXPECT_TRUE(frontend.pictures == plain.pictures);
}

TEST_F(PlayFeatures, ChangedPlaySettingsTakeEffectWhileAGameRuns) {
    RecordingFrontend frontend;
    bool stopped = false, restarted = false;
    frontend.eachFrame = [&](Session& s) {
        if (s.FramesRun() == 20) {
            s.Play().rewindEnabled = false;
            s.Play().volume = 30;
            s.Play().audioLatency = 4;
            s.ApplyPlaySettings();
            stopped = !s.RewindAvailable();
        }
        if (s.FramesRun() == 40) {
            s.Play().rewindEnabled = true;
            s.Play().rewindMegabytes = 128;
            s.ApplyPlaySettings();
            restarted = s.RewindAvailable() && s.Rewind().Budget() == 128u << 20 && s.Rewind().Points() == 1;
        }
    };
    Run(frontend, 60, "");
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(restarted);
    EXPECT_EQ(frontend.volumes, (std::vector<int>{100, 30, 30}));  // at the load, then with each change
    EXPECT_EQ(frontend.latencies, (std::vector<int>{2, 4, 4}));
}

// The menu's movies: Record Movie from power-on starts the romset anew and records; a state
// saved and loaded meanwhile takes the recording back (a rerecord); Stop Movie writes it; Play
// Movie starts the romset anew and plays the last take, whatever the keyboard presses, to the
// pictures it had; at its end the controls are live again.
TEST_F(PlayFeatures, MoviesFromTheMenuRecordATakeAgainAndPlayItBack) {
    RecordingFrontend frontend;
    Session session(frontend);
    frontend.session = &session;
    session.ReadSettings(false);
    RunOptions options;
    options.romSet = "velkorbios";
    options.romDir = VELKOR_BINARY_DIR "/demo-roms";
    options.unthrottled = true;
    ASSERT_TRUE(session.Start(options));
    int load = 0;
    int64_t last = 0;
    std::map<int64_t, Picture> recorded, played;  // by frame of the load
    MovieRun::Mode endOfPlay = MovieRun::Mode::Playing;
    frontend.eachFrame = [&](Session& s) {
        const int64_t frame = s.FramesRun();
        if (frame < last) ++load;  // a new load counts from 1
        last = frame;
        // Player 1 Coin, for the next frame: while recording, and played over
        const bool coin = load == 1 ? (frame >= 40 && frame < 44) || (frame >= 70 && frame < 74)
                                    : load == 2 && frame >= 10 && frame < 14;
        frontend.keys[DIK_5] = coin ? 0x80 : 0;
        if (load == 0 && frame == 10) s.RecordMovie("take.vkm", true);
        if (load == 1) {
            recorded[frame] = frontend.pictures.back();
            if (frame == 30) {
                ASSERT_TRUE(s.SaveState(1));
            }
            if (frame == 60) {
                ASSERT_EQ(s.LoadState(1), StateLoadResult::Loaded);  // back to 30
            }
            if (frame == 100) {
                ASSERT_TRUE(s.StopMovie());
                ASSERT_TRUE(s.PlayMovie("take.vkm"));
            }
        }
        if (load == 2) {
            played[frame] = frontend.pictures.back();
            if (frame == 71) endOfPlay = s.MovieMode();
            if (frame == 80) s.RequestQuit();
        }
    };
    session.Run();
    EXPECT_EQ(session.ExitCode(), 0);
    ASSERT_EQ(load, 2);

    Movie movie;
    std::string failure;
    ASSERT_TRUE(ReadMovie("take.vkm", movie, failure)) << failure;
    EXPECT_EQ(movie.start, Movie::Start::PowerOn);
    EXPECT_EQ(movie.Frames(), 70u);
    EXPECT_EQ(movie.rerecords, 1u);
    // The take: frames 1 to 30, then what ran after the load (frames 61 to 100), with its coin
    // pressed at 70 and not the one of the discarded frames 41 to 44, nor the keyboard's.
    for (int64_t f = 1; f <= 70; ++f)
        ASSERT_TRUE(played.at(f) == recorded.at(f <= 30 ? f : f + 30)) << "frame " << f << " played";
    EXPECT_EQ(endOfPlay, MovieRun::Mode::Off) << "the controls are live at the end";
}

}  // namespace

namespace {

// Resume: the state at exit in a file of its own, and the next start going on from it exactly
// as from a slot saved at exit and loaded at the start; the player's slots are never touched.
// A state file has no room for the board's clock: a run that goes on from one has its clock
// started anew. With that clock as far on as the frames before it (60, a second), it goes on
// exactly as the run that was not broken.
TEST_F(PlayFeatures, ResumeGoesOnAtTheNextStartFromWhereTheLastRunLeft) {
    RecordingFrontend straight, first, second;
    Run(straight, 110, "");
    Run(first, 60, "", {}, true);
    EXPECT_EQ(fs::directory_iterator("STATES")->path().filename(), "velkorbios-resume.sta");
    second.clockAhead = 1;
    Run(second, 50, "", {}, true);
    for (int slot = 0; slot <= 9; ++slot)
        EXPECT_FALSE(fs::exists("STATES/velkorbios" + std::to_string(slot) + ".sta")) << slot;
    ASSERT_EQ(second.pictures.size(), 50u);
    for (int k = 0; k < 50; ++k) {
        ASSERT_TRUE(second.pictures[k] == straight.pictures[60 + k]) << k;
        ASSERT_TRUE(second.stream0[k] == straight.stream0[60 + k]) << k;
    }
    RecordingFrontend saving, loading, fresh;
    RunOptions save, load;
    save.exitSaveSlot = 3;
    load.loadSlot = 3;
    Run(saving, 60, "", save);
    loading.clockAhead = 1;
    Run(loading, 50, "", load);
    for (int k = 0; k < 50; ++k) ASSERT_TRUE(second.pictures[k] == loading.pictures[k]) << k;
    // The demo shows the clock, read every 16 frames: begun anew at the fixed time, it shows
    // 14:05:09 where the unbroken run has gone on to 14:05:10.
    RecordingFrontend clockAnew;
    Run(clockAnew, 50, "", load);
    EXPECT_TRUE(clockAnew.pictures[0] == straight.pictures[60]);
    EXPECT_FALSE(clockAnew.pictures[49] == straight.pictures[109]);
    // Off, a start is a start.
    Run(fresh, 10, "");
    EXPECT_TRUE(fresh.pictures[5] == first.pictures[5]);
    EXPECT_FALSE(fresh.pictures[5] == second.pictures[5]);
}

}  // namespace
