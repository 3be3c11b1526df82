/*
 * Turns the profiler's per-address sample counts into per-routine totals, adding up addresses that
 * resolve to the same label and sorting by total.
 */
#include "debug/profile.h"

#include <algorithm>
#include <cstdio>

#include "cpu/symbol_table.h"

std::vector<std::pair<std::string, uint64_t>> RoutinesBySamples(const Profile& profile,
                                                                const SymbolTable& symbols) {
    std::map<std::string, uint64_t> routines;
    for (const auto& [address, count] : profile.samples) {
        uint32_t start = 0;
        std::string name;
        if (!symbols.Enclosing(address, start, name)) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", unsigned(address));
            // Without a label the address itself becomes the key, so its samples still count.
            name = text;
        }
        routines[name] += count;
    }
    std::vector<std::pair<std::string, uint64_t>> sorted(routines.begin(), routines.end());
    // The map yields names in order and the sort is stable, so equal totals stay alphabetical.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}
