#pragma once
#include <cstdint>

#include "platform/clock.h"

class Profiler;

// Rows: skip level; columns: frame number modulo 10; 1 = the frame is skipped.
extern const uint8_t SkipTable[10][10];

// Which frames are drawn: a fixed row of SkipTable (frameskip 0-9), or in automatic mode
// (-1) a row that rises by one every 10 frames while the game runs more than 4 frames per
// second slow with a quarter of the frame time to spare, and falls by one every 30 frames
// while it runs within 3 frames per second of its rate. Timed on the performance counter.
class FramePacing {
public:
    int32_t frameskip = -1;
    int32_t skipLevel = 0;
    int64_t tenFrameStart = 0;
    int64_t thirtyFrameStart = 0;
    int32_t frameCount = 0;
    double measuredRate = 0.0;
    CounterSource counter = PerformanceCounter;  // what the frames are timed on

    // A new romset: level 0, frame 0, both windows starting now.
    void Restart();
    // Once per frame after RunFrame; the profiler gives the counter's rate and the time of
    // the last RunFrame (slot 8). True: skip this frame.
    bool ShouldSkipFrame(double frameRate, const Profiler& profiler);
};
