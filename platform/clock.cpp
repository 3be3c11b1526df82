/*
 * Intervals come from the monotonic steady clock, counted in nanoseconds; the date comes from the
 * separate system clock.
 */
#include "platform/clock.h"

#include <chrono>

int64_t PerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceFrequency() { return 1000000000; }

void LocalTime(std::tm& out) {
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &out);
}
