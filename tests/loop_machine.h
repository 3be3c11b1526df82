#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/board_romsets.h"
#include "core/host.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "session/session.h"
#include "tests/fake_machine.h"

// The romset "loopset" on a machine that logs its operations, for tests of the emulation loop.
class LoggingMachine;

// What the machine was asked to do, across loads (the machine itself goes at unload).
inline std::vector<std::string> calls;
inline int unloadAtFrame = 0;     // the frame hook asks for an unload there
inline int pauseAtFrame = 0;      // the frame hook pauses there and asks for one more frame
inline bool withStreams = false;  // OpenSound makes both sound streams, as the board does
inline bool mixes = false;        // UpdateSound hands over a frame of mixed sound, 3 samples
inline bool nvramFails = false;   // SaveNvram reports that the file could not be written
inline int heldRuns = 0;          // the next RunFrame calls, as if a debugger held the machine
inline std::function<void(LoggingMachine&)> duringUpdateSound;  // what else UpdateSound does
inline std::vector<uint8_t> port4Seen;                          // input port 4 at each frame hook

// Back to a machine that only logs.
inline void ResetLoopMachine() {
    calls.clear();
    unloadAtFrame = pauseAtFrame = heldRuns = 0;
    withStreams = mixes = nvramFails = false;
    duringUpdateSound = nullptr;
    port4Seen.clear();
}

class LoggingMachine : public FakeMachine {
public:
    int frames = 0;
    bool Init() override {
        calls.push_back("Init");
        return true;
    }
    bool RunFrame() override {
        if (heldRuns > 0) {
            --heldRuns;
            calls.push_back("RunFrame held");
            return false;
        }
        calls.push_back("RunFrame");
        host->ProfileStart(PROFILE_CPU, "CPU");
        host->ProfileStop(PROFILE_CPU);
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
        if (!withStreams) return 0;
        host->CreateSoundStream(0, 0);
        return host->CreateSoundStream(1, 255) / 2;
    }
    bool CloseSound() override {
        calls.push_back("CloseSound");
        return true;
    }
    bool SaveNvram() override {
        calls.push_back("SaveNvram");
        return !nvramFails;
    }
    bool UpdateSound() override {
        calls.push_back("UpdateSound");
        if (duringUpdateSound) duringUpdateSound(*this);
        if (mixes) {
            const int16_t left[3] = {1, 2, static_cast<int16_t>(frames)}, right[3] = {-1, -2, -3};
            host->SoundMixed(left, right, 3);
        }
        return true;
    }
};

inline Machine* MakeLoggingMachine() { return new LoggingMachine(); }

inline void InitHook(Machine* machine) {
    calls.push_back("initHook");
    machine->host->ShowMessage("hello", 6);
}

inline void FrameHook(Machine* machine) {
    auto* logging = static_cast<LoggingMachine*>(machine);
    calls.push_back("frameHook");
    port4Seen.push_back(machine->host->InputPort(4));
    if (++logging->frames == unloadAtFrame)
        static_cast<Session*>(machine->host)->PostPrivateMessage(PrivateMessage::Unload);
    if (logging->frames == pauseAtFrame) machine->paused = machine->stepOnce = 1;
}

inline RomSet& LoopSet() {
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
        static InputPortTable ports = BoardControls();
        set.inputPorts = &ports;
        EXPECT_TRUE(RegisterMachineDriver("loopmachine", "Loop Machine", MakeLoggingMachine));
        EXPECT_TRUE(RegisterRomSet(set.shortName, &set));
        registered = true;
    }
    return set;
}

inline std::vector<std::string> Tail(size_t n) {
    return std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())),
                                    calls.end());
}
