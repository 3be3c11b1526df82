// The row kernels for AVX2 (this file is compiled with -mavx2): sixteen 16-bit lanes, and
// 4-bit texels looked up in their palette entries 32 at a time by byte shuffles.
#if defined(__x86_64__)
#include <immintrin.h>

#include "video/span_kernels_generic.h"

namespace {

struct Avx2Ops {
    using V = __m256i;
    static constexpr uint32_t N = 16;
    static constexpr uint32_t CHUNKS_4BIT = 4;
    static constexpr uint32_t GATHER_GROUPS = 2;
    static constexpr bool ROTATED_GATHERS = true;

    static V Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Set(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V AddSat(V a, V b) { return _mm256_adds_epu16(a, b); }
    static V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    template <int S>
    static V Shl(V a) {
        return _mm256_slli_epi16(a, S);
    }
    template <int S>
    static V Shr(V a) {
        return _mm256_srli_epi16(a, S);
    }
    static V Eq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
    // Halves sign-extended to 32 bits pack back unchanged; the pack works per 128-bit half,
    // so the quarters are put back in order after it.
    static void LoadEntries(const uint8_t* p, V& low, V& high) {
        const V a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const V b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        low = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                 _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
        high = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
        low = _mm256_permute4x64_epi64(low, 0xD8);
        high = _mm256_permute4x64_epi64(high, 0xD8);
    }

    // The 4 bytes of a chunk of 4-bit texels in the low lane, loaded straight into a register
    // (four narrow stores read back as one vector would stall).
    static __m128i Word(const uint8_t* chunk) {
        uint32_t w;
        __builtin_memcpy(&w, chunk, 4);
        return _mm_cvtsi32_si128(static_cast<int>(w));
    }

    // Four chunks (32 texels, 16 bytes) into 32 colours; the shuffles work within each
    // 128-bit half, so each half holds 16 texels' indexes and its own copy of the tables.
    static void Convert4Bit(const uint8_t* const* chunks, const TexelRow& row, uint16_t* out) {
        const __m128i bytes = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Word(chunks[0]), Word(chunks[1])),
                                                 _mm_unpacklo_epi32(Word(chunks[2]), Word(chunks[3])));
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        const __m256i index = _mm256_set_m128i(_mm_unpackhi_epi8(high, low), _mm_unpacklo_epi8(high, low));
        const __m256i tableLow =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.paletteLow)));
        const __m256i tableHigh =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.paletteHigh)));
        const __m256i lo = _mm256_shuffle_epi8(tableLow, index), hi = _mm256_shuffle_epi8(tableHigh, index);
        const __m256i first = _mm256_unpacklo_epi8(lo, hi);   // texels 0-7 and 16-23
        const __m256i second = _mm256_unpackhi_epi8(lo, hi);  // texels 8-15 and 24-31
        Store(out, _mm256_permute2x128_si256(first, second, 0x20));
        Store(out + 16, _mm256_permute2x128_si256(first, second, 0x31));
    }

    // Two groups: each 128-bit half shuffles its own window.
    static bool Windowed(const GatherPlan& plan, uint32_t g) {
        return plan.window[g] != GatherPlan::NO_WINDOW && plan.window[g + 1] != GatherPlan::NO_WINDOW;
    }
    static void GatherWindows(const uint16_t* colours, const GatherPlan& plan, uint32_t g, uint16_t* out) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + plan.window[g]));
        const __m128i second =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + plan.window[g + 1]));
        const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.shuffle[g]));
        Store(out, _mm256_shuffle_epi8(_mm256_set_m128i(second, first), shuffle));
    }

    // A rotated row eight pixels at a time: the texel coordinates in 32-bit lanes, the texels
    // (and tile map entries, and palette entries of 8-bit texels) by gathers, the 16 entries
    // of 4-bit texels by two permutes. Each gather reads 4 bytes from where a texel or an entry
    // starts, which the slack after texture memory and the widened palette cover.
    template <bool NoWrap, bool Tiled, int Format>
    static void FetchRotated(const RotatedTexture& t, uint32_t u, uint32_t v, uint32_t n, uint16_t* out) {
        __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.uLanes)));
        __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.vLanes)));
        const __m256i du = _mm256_set1_epi32(static_cast<int>(t.uStep * 8));
        const __m256i dv = _mm256_set1_epi32(static_cast<int>(t.vStep * 8));
        const __m256i wMask = _mm256_set1_epi32(static_cast<int>(t.wMask));
        const __m256i hMask = _mm256_set1_epi32(static_cast<int>(t.hMask));
        const __m256i seven = _mm256_set1_epi32(7), low16 = _mm256_set1_epi32(0xFFFF);
        const __m128i rowShift = _mm_cvtsi32_si128(static_cast<int>(t.wShift));
        const __m128i mapShift = _mm_cvtsi32_si128(static_cast<int>(t.wShift - 3));
        const __m256i outside = _mm256_set1_epi32(t.outside);
        __m256i entries0 = outside, entries8 = outside;
        if constexpr (Format == 0) {
            entries0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.palette)));
            entries8 =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.palette + 8)));
        }
        const auto* texels = reinterpret_cast<const int*>(t.texels);
        // The texel numbers of the next eight pixels, and (no-wrap) which lie outside.
        const auto place = [&](__m256i& out) {
            __m256i tx = _mm256_srli_epi32(us, 9), ty = _mm256_srli_epi32(vs, 9);
            us = _mm256_add_epi32(us, du), vs = _mm256_add_epi32(vs, dv);
            // Coordinates stay below 2^23, so the signed compares are right.
            if constexpr (NoWrap)
                out = _mm256_or_si256(_mm256_cmpgt_epi32(tx, wMask), _mm256_cmpgt_epi32(ty, hMask));
            tx = _mm256_and_si256(tx, wMask), ty = _mm256_and_si256(ty, hMask);
            if constexpr (Tiled) {
                const __m256i entry = _mm256_or_si256(_mm256_sll_epi32(_mm256_srli_epi32(ty, 3), mapShift),
                                                      _mm256_srli_epi32(tx, 3));
                const __m256i tile = _mm256_and_si256(
                    _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.tileMap), entry, 2), low16);
                return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(tile, 6),
                                                       _mm256_slli_epi32(_mm256_and_si256(ty, seven), 3)),
                                       _mm256_and_si256(tx, seven));
            } else {
                return _mm256_or_si256(_mm256_sll_epi32(ty, rowShift), tx);
            }
        };
        // The texture's word at each texel, then its colour: two steps, so that the gathers of
        // two vectors of pixels overlap.
        const auto word = [&](__m256i texel) {
            if constexpr (Format == 0)
                return _mm256_i32gather_epi32(texels, _mm256_srli_epi32(texel, 1), 1);
            else if constexpr (Format == 1)
                return _mm256_i32gather_epi32(texels, texel, 1);
            else
                return _mm256_i32gather_epi32(texels, texel, 2);
        };
        const auto colour = [&](__m256i texel, __m256i w, __m256i out) {
            __m256i c;
            if constexpr (Format == 0) {
                // Even texels in the high nibble.
                const __m256i shift = _mm256_slli_epi32(_mm256_andnot_si256(texel, _mm256_set1_epi32(1)), 2);
                const __m256i index = _mm256_srlv_epi32(w, shift);
                c = _mm256_castps_si256(
                    _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(entries0, index)),
                                     _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(entries8, index)),
                                     _mm256_castsi256_ps(_mm256_slli_epi32(index, 28))));
            } else if constexpr (Format == 1) {
                (void)texel;
                c = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.palette32),
                                           _mm256_and_si256(w, _mm256_set1_epi32(0xFF)), 4);
            } else {
                (void)texel;
                c = _mm256_and_si256(w, low16);
            }
            return NoWrap ? _mm256_blendv_epi8(c, outside, out) : c;
        };
        for (uint32_t k = 0; k < n; k += 16) {
            __m256i outFirst = _mm256_setzero_si256(), outSecond = _mm256_setzero_si256();
            const __m256i first = place(outFirst), second = place(outSecond);
            __m256i pixels = _mm256_set1_epi16(static_cast<short>(t.outside));
            // No-wrap: sixteen pixels outside the texture have no texel to fetch.
            if (!NoWrap ||
                !_mm256_testc_si256(_mm256_and_si256(outFirst, outSecond), _mm256_set1_epi32(-1))) {
                const __m256i wordFirst = word(first), wordSecond = word(second);
                pixels = _mm256_permute4x64_epi64(_mm256_packus_epi32(colour(first, wordFirst, outFirst),
                                                                      colour(second, wordSecond, outSecond)),
                                                  0xD8);
            }
            Store(out + k, pixels);
        }
    }
};

}  // namespace

constinit const SpanKernels SPAN_KERNELS_AVX2 = span_kernels::MakeSpanKernels<Avx2Ops>();
#endif
