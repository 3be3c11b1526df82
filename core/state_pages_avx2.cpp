// The page compare of state_pages.cpp for AVX2 (this file is compiled with -mavx2).
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

// Walks two 4096-byte pages in 64-byte steps and returns a mask with bit n set where block n
// differs; the loads are unaligned, so neither pointer needs 32-byte alignment.
uint64_t DifferingBlocksAvx2(const uint8_t* a, const uint8_t* b) {
    uint64_t mask = 0;
    for (uint32_t block = 0; block < 64; ++block, a += 64, b += 64) {
        const __m256i low = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
        const __m256i high = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32)));
        const __m256i either = _mm256_or_si256(low, high);
        // testz yields 1 only when all 256 bits are zero, hence the negation; widening before the
        // shift lets block reach 63. A lone difference at byte 130 sets bit 2, giving mask 4.
        mask |= uint64_t(!_mm256_testz_si256(either, either)) << block;
    }
    return mask;
}
#endif
