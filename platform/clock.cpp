#include "platform/clock.h"

#include <chrono>

namespace {
int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void SystemLocalTime(std::tm& out) {
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &out);
}
CounterSource counterSource = SteadyNanoseconds;
LocalTimeSource localTimeSource = SystemLocalTime;
}  // namespace

int64_t PerformanceCounter() { return counterSource(); }
int64_t PerformanceFrequency() { return 1000000000; }
void SetCounterSource(CounterSource source) { counterSource = source ? source : SteadyNanoseconds; }

void LocalTime(std::tm& out) { localTimeSource(out); }
void SetLocalTimeSource(LocalTimeSource source) {
    localTimeSource = source ? source : SystemLocalTime;
}
