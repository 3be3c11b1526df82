#pragma once
#include <cstdint>
#include <ctime>

// A 64-bit counter and its frequency for pacing and profiling.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
using CounterSource = int64_t (*)();

// The host's local date and time.
void LocalTime(std::tm& out);
