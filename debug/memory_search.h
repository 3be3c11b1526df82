#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Debugger;

// A search of memory, narrowed from one search to the next: the places (aligned to the width)
// of a range whose value of that width is a given one, or changed (or not) since the search
// before. Memory is read as the processor's byte reads see it, unnoticed by watchpoints.
class MemorySearch {
public:
    static constexpr size_t MAX_RANGE = 16u << 20;

    // Starts anew over first to last with values of width bytes (1, 2 or 4): every place is a
    // candidate, and what memory holds now is what "changed" compares with next.
    void Start(const Debugger& debugger, uint32_t first, uint32_t last, int width);
    // Keeps the candidates whose value is `value`.
    size_t KeepValue(const Debugger& debugger, uint32_t value);
    // Keeps the candidates whose value changed (or, with changed false, did not) since the
    // last search.
    size_t KeepChanged(const Debugger& debugger, bool changed);

    bool Started() const { return !before.empty(); }
    // The candidates; while every place is one (nothing kept out yet), empty with All().
    const std::vector<uint32_t>& Found() const { return found; }
    bool All() const { return all; }
    size_t Count() const { return all ? before.size() / size_t(width) : found.size(); }
    int Width() const { return width; }

private:
    uint32_t first = 0;
    int width = 1;
    bool all = false;
    std::vector<uint32_t> found;
    std::vector<uint8_t> before;  // the range as the last search saw it

    uint32_t ValueAt(const std::vector<uint8_t>& bytes, uint32_t address) const;
    template <typename Keep>
    size_t Narrow(const Debugger& debugger, Keep keep);
};
