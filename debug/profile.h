#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class SymbolTable;

// What the debugger's profiler keeps while it is on: for each frame the instructions it ran
// (of the frame's 716,288: the rest of the frame it waited), over the last FRAMES frames; and
// the address of every SAMPLE_EVERY-th instruction run, to share the time out among routines.
struct Profile {
    static constexpr size_t FRAMES = 600;         // ten seconds
    static constexpr uint32_t SAMPLE_EVERY = 97;  // a prime: no loop of the program keeps step
    std::deque<uint32_t> frameInstructions;       // oldest first
    std::map<uint32_t, uint64_t> samples;         // by instruction address
    uint64_t sampleCount = 0;

    void Clear() { *this = Profile(); }
};

// The routines that took the samples, by the nearest label at or below each (an address
// without one near stands alone), the most samples first.
std::vector<std::pair<std::string, uint64_t>> RoutinesBySamples(const Profile& profile,
                                                                const SymbolTable& symbols);
