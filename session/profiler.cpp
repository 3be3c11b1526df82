/*
 * Stores start and stop counter readings per slot and turns their difference into milliseconds.
 */
#include "session/profiler.h"

#include "platform/clock.h"

void Profiler::ProfileStart(int slot, const char* name) {
    if (slot < 0 || slot > 8 || (!showProfile && slot != 8)) return;
    timers[slot].start = counter();
    timers[slot].name = name;
}

void Profiler::ProfileStop(int slot) {
    if (slot < 0 || slot > 8 || (!showProfile && slot != 8)) return;
    timers[slot].stop = counter();
}

double Profiler::ProfileMs(int slot) const {
    return static_cast<double>(timers[slot].stop - timers[slot].start) / ticksPerMs;
}

void Profiler::Restart() {
    for (ProfileTimer& timer : timers) timer = ProfileTimer();
    // Set directly, because ProfileStart would ignore slot 0 while the profile is hidden.
    timers[0].start = counter();
}
