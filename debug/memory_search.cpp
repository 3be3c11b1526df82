/*
 * Narrows a set of addresses by comparing two snapshots of a memory range. Start takes the first
 * snapshot and makes every place a candidate; each Keep call then goes through Narrow, which reads
 * the range again, tests old against new values and keeps the new bytes for next time. Before
 * Start, Narrow returns 0 and changes nothing.
 */
#include "debug/memory_search.h"

#include <algorithm>

#include "debug/debugger.h"

namespace {

std::vector<uint8_t> Read(const Debugger& debugger, uint32_t first, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = debugger.Peek8(first + uint32_t(i));
    return bytes;
}

}  // namespace

void MemorySearch::Start(const Debugger& debugger, uint32_t from, uint32_t last, int bytes) {
    width = bytes == 2 || bytes == 4 ? bytes : 1;
    first = from & ~uint32_t(width - 1);
    if (last < first) last = first;
    size_t size = std::min<size_t>(size_t(last - first) + 1, MAX_RANGE);
    // Whole values only: 0x1000 to 0x1005 at width 4 is 6 bytes, cut to 4. A range shorter than
    // one value still gets one.
    size -= size % size_t(width);
    if (size == 0) size = size_t(width);
    before = Read(debugger, first, size);
    found.clear();
    all = true;
}

uint32_t MemorySearch::ValueAt(const std::vector<uint8_t>& bytes, uint32_t address) const {
    const size_t at = address - first;
    uint32_t v = 0;
    // The lowest address holds the least significant byte: 34 12 reads as 0x1234.
    for (int i = 0; i < width; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return v;
}

template <typename Keep>
size_t MemorySearch::Narrow(const Debugger& debugger, Keep keep) {
    if (!Started()) return 0;
    std::vector<uint8_t> now = Read(debugger, first, before.size());
    std::vector<uint32_t> kept;
    auto look = [&](uint32_t address) {
        if (keep(ValueAt(before, address), ValueAt(now, address))) kept.push_back(address);
    };
    if (all) {
        for (size_t at = 0; at < before.size(); at += size_t(width)) look(first + uint32_t(at));
    } else {
        for (uint32_t address : found) look(address);
    }
    found = std::move(kept);
    all = false;
    // Replaced after a value search too, so KeepChanged compares with the latest search of either
    // kind.
    before = std::move(now);
    return found.size();
}

size_t MemorySearch::KeepValue(const Debugger& debugger, uint32_t value) {
    return Narrow(debugger, [value](uint32_t, uint32_t now) { return now == value; });
}

size_t MemorySearch::KeepChanged(const Debugger& debugger, bool changed) {
    return Narrow(debugger, [changed](uint32_t was, uint32_t now) { return (was != now) == changed; });
}
