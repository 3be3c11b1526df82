#pragma once
// The vector operations of span_kernels_generic.h on SSE2 registers: eight 16-bit lanes.
//
// Defined in an anonymous namespace on purpose: the SSE2 and the SSSE3 kernels both use
// these, from files compiled for different instruction sets, and each must get its own copy
// (a shared inline copy built for SSSE3 could end up in the SSE2 kernels).
#include <emmintrin.h>

#include <cstdint>

namespace {

struct Sse2Ops {
    using V = __m128i;
    static constexpr uint32_t N = 8;
    static constexpr uint32_t CHUNKS_4BIT = 0;  // no byte shuffle before SSSE3
    static constexpr uint32_t GATHER_GROUPS = 0;
    static constexpr bool ROTATED_GATHERS = false;

    static V Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Set(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V AddSat(V a, V b) { return _mm_adds_epu16(a, b); }
    static V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    template <int S>
    static V Shl(V a) {
        return _mm_slli_epi16(a, S);
    }
    template <int S>
    static V Shr(V a) {
        return _mm_srli_epi16(a, S);
    }
    static V Eq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V Select(V mask, V a, V b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    // Halves sign-extended to 32 bits pack back unchanged.
    static void LoadEntries(const uint8_t* p, V& low, V& high) {
        const V a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const V b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        low = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                              _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        high = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    }
};

}  // namespace
