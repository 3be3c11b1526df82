#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"

// The state of a session's load and loop, for tests that set up a running romset without
// the load sequence (a fake machine put in its place) or look at what the loop keeps.
struct SessionProbe {
    explicit SessionProbe(Session& session)
        : options(session.options),
          machine(session.machine),
          romSet(session.romSet),
          input(session.input),
          gameActive(session.gameActive),
          running(session.running),
          quitRequested(session.quitRequested),
          fastForwardHeld(session.fastForwardHeld),
          message(session.message),
          messageFrames(session.messageFrames),
          stateFile(session.stateFile),
          silenceBlock(session.silenceBlock),
          profiler(session.profiler),
          frameHeld(session.frameHeld),
          pacing(session.pacing) {}

    RunOptions& options;
    std::unique_ptr<Machine>& machine;
    const RomSet*& romSet;
    std::unique_ptr<InputState>& input;
    bool& gameActive;
    bool& running;
    bool& quitRequested;
    bool& fastForwardHeld;
    std::string& message;
    int32_t& messageFrames;
    StateFile& stateFile;
    std::vector<uint8_t>& silenceBlock;
    Profiler& profiler;
    bool& frameHeld;
    FramePacing& pacing;
};
