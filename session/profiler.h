#pragma once
#include <cstdint>

#include "platform/clock.h"

struct ProfileTimer {
    int64_t start = 0;
    int64_t stop = 0;
    const char* name = nullptr;
};

// Nine timer slots on the performance counter: slot 0 spans from one rendered frame to the
// next (the FPS line), 1-4 are the machine's (core/host.h ProfileSlot), 8 times every
// RunFrame for the frame pacing. Slots are timed only while the profiling lines are shown,
// except slot 8, which is always timed and never drawn.
class Profiler {
public:
    ProfileTimer timers[9];
    double ticksPerMs = 0.0;
    bool showProfile = false;
    CounterSource counter = PerformanceCounter;  // what the slots are timed on

    void ProfileStart(int slot, const char* name);
    void ProfileStop(int slot);
    double ProfileMs(int slot) const;
    // Every slot zeroed, then slot 0 started now.
    void Restart();
};
