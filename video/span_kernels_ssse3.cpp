// The row kernels for SSSE3 (this file is compiled with -mssse3): the SSE2 ones, plus 4-bit
// texels looked up in their 16 palette entries by byte shuffles.
#if defined(__x86_64__)
#include <tmmintrin.h>

#include "video/span_kernels_generic.h"
#include "video/sse2_ops.h"

namespace {

struct Ssse3Ops : Sse2Ops {
    static constexpr uint32_t CHUNKS_4BIT = 2;
    static constexpr uint32_t GATHER_GROUPS = 1;

    // The 4 bytes of a chunk of 4-bit texels in the low lane.
    static __m128i Word(const uint8_t* chunk) {
        uint32_t w;
        __builtin_memcpy(&w, chunk, 4);
        return _mm_cvtsi32_si128(static_cast<int>(w));
    }

    // Two chunks (16 texels, 8 bytes) into 16 colours: each nibble indexes the low and the
    // high bytes of the palette entries.
    static void Convert4Bit(const uint8_t* const* chunks, const TexelRow& row, uint16_t* out) {
        const __m128i bytes = _mm_unpacklo_epi32(Word(chunks[0]), Word(chunks[1]));
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        const __m128i index = _mm_unpacklo_epi8(high, low);  // even texels are the high nibbles
        const __m128i tableLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.paletteLow));
        const __m128i tableHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.paletteHigh));
        const __m128i lo = _mm_shuffle_epi8(tableLow, index), hi = _mm_shuffle_epi8(tableHigh, index);
        Store(out, _mm_unpacklo_epi8(lo, hi));
        Store(out + 8, _mm_unpackhi_epi8(lo, hi));
    }

    static bool Windowed(const GatherPlan& plan, uint32_t g) {
        return plan.window[g] != GatherPlan::NO_WINDOW;
    }
    static void GatherWindows(const uint16_t* colours, const GatherPlan& plan, uint32_t g, uint16_t* out) {
        const __m128i window = Load(colours + plan.window[g]);
        Store(out,
              _mm_shuffle_epi8(window, _mm_load_si128(reinterpret_cast<const __m128i*>(plan.shuffle[g]))));
    }
};

}  // namespace

constinit const SpanKernels SPAN_KERNELS_SSSE3 = span_kernels::MakeSpanKernels<Ssse3Ops>();
#endif
