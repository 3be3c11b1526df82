#include "session/frame_pacing.h"

#include <algorithm>

#include "platform/clock.h"
#include "session/profiler.h"

const uint8_t SkipTable[10][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 0, 1, 1, 1, 1, 1},
};

void FramePacing::Restart() {
    skipLevel = 0;
    frameCount = 0;
    tenFrameStart = thirtyFrameStart = counter();
}

bool FramePacing::ShouldSkipFrame(double frameRate, const Profiler& profiler) {
    frameCount += 1;
    if (frameskip >= 0) {
        if (frameCount >= 30) {
            frameCount = 0;
            tenFrameStart = counter();
        }
        return SkipTable[std::min(frameskip, 9)][frameCount % 10] != 0;
    }
    const double ticksPerMs = profiler.ticksPerMs;
    if (frameCount == 10 || frameCount == 20 || frameCount == 30) {
        int64_t now = counter();
        double elapsed = static_cast<double>(now - tenFrameStart);
        tenFrameStart = now;
        measuredRate = 1000.0 / (elapsed / (ticksPerMs * 10));
        if (frameRate - 4.0 > measuredRate && profiler.ProfileMs(8) < 0.75 * (1000.0 / frameRate))
            skipLevel += 1;
        skipLevel = std::min(skipLevel, 9);
    }
    if (frameCount == 30) {
        int64_t now = counter();
        double elapsed = static_cast<double>(now - thirtyFrameStart);
        thirtyFrameStart = now;
        measuredRate = 1000.0 / (elapsed / (ticksPerMs * 30));
        if (frameRate - 3.0 < measuredRate) skipLevel -= 1;
        skipLevel = std::max(skipLevel, 0);
        frameCount = 0;
    }
    return SkipTable[skipLevel][frameCount % 10] != 0;
}
