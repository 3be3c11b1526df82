/*
 * Computes 64-bit checksums of memory blocks and chains them into one.
 */
#include "core/state_checksum.h"

#include <cstring>

namespace {

// A bijective scramble of 64 bits (every input bit reaches every output bit).
uint64_t Mix(uint64_t v) {
    // Each step can be undone (a shift by 33, an odd multiplier), so different inputs never give
    // the same output.
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    v *= 0xC4CEB9FE1A85EC53ull;
    v ^= v >> 33;
    return v;
}

}  // namespace

uint64_t StateChecksum(const uint8_t* data, size_t size) {
    uint64_t plain[4] = {};
    uint64_t running[4] = {};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t words[4];
        std::memcpy(words, data + i, 32);
        for (int lane = 0; lane < 4; ++lane) {
            plain[lane] += words[lane];
            // Words a then b give 2a + b here, but b then a give 2b + a.
            running[lane] += plain[lane];
        }
    }
    // The size tells 32 zero bytes from 64, whose lane sums are equal.
    uint64_t sum = Mix(size);
    for (int lane = 0; lane < 4; ++lane) {
        sum = Mix(sum ^ plain[lane]);
        sum = Mix(sum ^ running[lane]);
    }
    for (; i < size; ++i) sum = Mix(sum ^ data[i]);
    return sum;
}

uint64_t CombineChecksums(uint64_t sequence, uint64_t piece) { return Mix(Mix(sequence) ^ piece); }
