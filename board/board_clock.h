#pragma once
#include <cstdint>
#include <ctime>

#include "core/machine.h"

class Host;

// The board's frame rate, at which its clock counts the frames run.
constexpr uint32_t FRAMES_PER_SECOND = 60;

// The board's clock, which the serial clock chip reads: the moment of power-on on the board's
// calendar (core/calendar.h) and the frames run since, so that it runs with the emulation
// (paused, fast, rewound or held by the debugger, as the game is) and goes with the snapshot.
// The moment of power-on is the local time as the board's host tells it (the real local time
// without a host), unless a front end sets another. Not in state files, not reset by Reset.
class BoardClock {
public:
    explicit BoardClock(Host* const& boardHost) : host(boardHost) {}
    void PowerOn();
    void FrameRun() { ++time.frames; }
    void Now(std::tm& out) const;

    MachineClock time;

private:
    Host* const& host;  // the board's, whatever it is at power-on
};
