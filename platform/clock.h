#pragma once
#include <cstdint>
#include <ctime>

// A 64-bit counter and its frequency for pacing and profiling. Tests replace the source.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
using CounterSource = int64_t (*)();
void SetCounterSource(CounterSource source);  // nullptr restores the real clock

// The host's local date and time (the board's serial clock). Tests replace the source.
void LocalTime(std::tm& out);
using LocalTimeSource = void (*)(std::tm& out);
void SetLocalTimeSource(LocalTimeSource source);  // nullptr restores the real clock
