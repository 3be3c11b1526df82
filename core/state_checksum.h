#pragma once
#include <cstddef>
#include <cstdint>

// Sums of 64-bit words in four lanes, each a plain and a running sum (so the place of a word
// counts), mixed at the end: a change of one word always changes a plain sum, and the mixing
// carries that to the result. It reads memory about as fast as a copy, which matters because
// run-ahead and rewind save a state every frame.
uint64_t StateChecksum(const uint8_t* data, size_t size);
// The checksum of a sequence of pieces from theirs, one at a time: the order counts.
uint64_t CombineChecksums(uint64_t sequence, uint64_t piece);
