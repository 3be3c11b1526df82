/*
 * Scales one emulated picture, RGB565 or 32-bit, to an opaque 32-bit target whose rows follow each
 * other without padding. Draw checks the sizes and picks one of three paths: nearest pixels,
 * nearest pixels with darkened rows (optionally with colour stripes), or a two-pass linear filter.
 * Each path first fills the x and y axis maps, which the row helpers then read, so no row may be
 * made before Map has run for that drawing. The maps, stripes and row buffers are members reused
 * between drawings, so one scaler serves one drawing at a time. The SSE2 and AVX2 loops handle
 * whole groups of pixels and leave the rest to narrower code.
 */
#include "host/video/picture_scaler.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "session/screenshot.h"
#include "video/span_vector.h"

namespace {

// a * (256 - f) + b * f per 8-bit channel, f in 0..256.
inline uint32_t Lerp32(uint32_t a, uint32_t b, uint32_t f) {
    // Two channels share each 32-bit product, 16 bits apart. The weights add up to 256, so a
    // channel reaches at most 255 * 256 = 65280 and never carries into its neighbour.
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    // Alpha and green are shifted down before the multiplication and land in their own places
    // after it, so this half needs the mask but no shift.
    uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ag;
}

// out = a * (256 - f) + b * f per channel, opaque, from pixel i on: the vertical pass of the
// smooth filter.
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t f, int i) {
#ifdef __SSE2__
    // A weight of 256 has to fit, hence 16-bit lanes. The sum of both products is at most 65280,
    // which is right only as an unsigned value: the shift by 8 must stay the logical one.
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - f)),
                  w1 = _mm_set1_epi16(static_cast<short>(f));
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), w0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), w1));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), w0),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), w1));
        __m128i p = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(p, opaque));
    }
#endif
    for (; i < n; ++i) out[i] = Lerp32(a[i], b[i], f) | 0xFF000000u;
}

#ifdef __x86_64__
// The same eight pixels at a time, where the processor has AVX2.
__attribute__((target("avx2"))) void BlendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t* out, int n,
                                                   uint32_t f) {
    const __m256i w0 = _mm256_set1_epi16(static_cast<short>(256 - f)),
                  w1 = _mm256_set1_epi16(static_cast<short>(f));
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    // The unpacks and the pack both work within each 128-bit half, so the pixels come out in their
    // original order without a permute.
    for (; i + 8 <= n; i += 8) {
        __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), w0),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), w1));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), w0),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), w1));
        __m256i p = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(p, opaque));
    }
    // The compiler's tail call would leave the upper halves dirty, and every SSE instruction
    // after it, in this thread, some three times slower.
    _mm256_zeroupper();
    // At most seven pixels are left: BlendRows goes on from i with one group of four, if there is
    // one, and then single pixels.
    BlendRows(a, b, out, n, f, i);
}

// The window system's drawing (AVX code of its own) may leave the upper halves of the vector
// registers dirty, which makes every SSE instruction after it some three times slower.
__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }

// The horizontal pass from pixel d on, eight pixels at a time: both neighbours of each by a
// gather, weighed by the axis's lanes; returns where it stopped.
__attribute__((target("avx2"))) int ScaleRowAvx2(const uint32_t* src, const int* i0, const int* i1,
                                                 const uint16_t* lanes, uint32_t* out, int n) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(256);
    // Only whole groups of eight are made, so with n = 21 this returns 16 and the caller makes the
    // last five pixels. Alpha is interpolated like a colour here; the vertical pass makes it
    // opaque.
    int d = 0;
    for (; d + 8 <= n; d += 8) {
        const __m256i a =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(src),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + d)), 4);
        const __m256i b =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(src),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i1 + d)), 4);
        // The unpacks work per 128-bit half: pixels 0, 1, 4, 5 in the low channels, 2, 3, 6, 7
        // in the high ones; the weights likewise.
        const __m256i w03 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + d * 4));
        // Each pixel has four 16-bit weights, so one 256-bit load covers four pixels and the
        // second four start 16 entries further on.
        const __m256i w47 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + d * 4 + 16));
        // 0x20 joins the two low halves (weights of pixels 0, 1 and 4, 5), 0x31 the two high ones
        // (2, 3 and 6, 7), matching the order of the unpacked pixels.
        const __m256i wlo = _mm256_permute2x128_si256(w03, w47, 0x20);
        const __m256i whi = _mm256_permute2x128_si256(w03, w47, 0x31);
        const __m256i lo =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, wlo)),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wlo));
        const __m256i hi =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, whi)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), whi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + d),
                            _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
    }
    return d;
}
#else
void BlendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t f) {
    BlendRows(a, b, out, n, f, 0);
}
void ClearUpperHalves() {}

// Returning 0 means that no pixel was made, so the caller's own loops start at the first one.
int ScaleRowAvx2(const uint32_t*, const int*, const int*, const uint16_t*, uint32_t*, int) { return 0; }
#endif

// Whether the processor has AVX2 (and so AVX): chosen once.
bool HasAvx2() {
#ifdef __x86_64__
    static const bool avx2 = DetectedVectorLevel() == VectorLevel::AVX2;
    return avx2;
#else
    return false;
#endif
}

// Each channel times its weight per 256 (four weights per pixel, blue first), at most 255.
void WeighChannels(uint32_t* row, const uint16_t* weights, int n) {
    int i = 0;
#ifdef __SSE2__
    // The pack reads its lanes as signed 16-bit values, so a weight must keep channel * weight /
    // 256 below 32768; beyond that the lane would become 0 instead of 255.
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i * 4));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i * 4 + 8));
        // (p << 8) * w >> 16 is p * w >> 8, which may pass 255: the pack saturates it.
        const __m128i lo = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpacklo_epi8(p, zero), 8), wlo);
        const __m128i hi = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpackhi_epi8(p, zero), 8), whi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; i < n; ++i) {
        uint32_t out = 0xFF000000u;
        // Only the three colours are weighed and alpha is set outright. A channel of 200 with a
        // weight of 384 gives 300 and is held at 255, so that it cannot spill into the next
        // channel.
        for (int lane = 0; lane < 3; ++lane) {
            const uint32_t c = (row[i] >> (8 * lane) & 0xFF) * weights[i * 4 + lane] >> 8;
            out |= std::min(c, 255u) << (8 * lane);
        }
        row[i] = out;
    }
}

// A dark row from its lit row: each channel q as q * GAP / 256, with bloom plus
// (q * q / 256) * BLOOM / 256.
void Darken(const uint32_t* lit, uint32_t* dark, int n, bool bloom) {
    // The sums are kept in 16 bits and nothing clamps the scalar result. Both hold as long as the
    // two weights together do not exceed 256, since 255 * 256 still fits.
    constexpr uint32_t gap = PictureScaler::GAP_WEIGHT, spread = PictureScaler::BLOOM_WEIGHT;
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i g = _mm_set1_epi16(static_cast<short>(gap)), b = _mm_set1_epi16(static_cast<short>(spread));
    // The square of 255 is 65025, which fits an unsigned lane. The squared term favours bright
    // channels: 255 gives 254 but 64 only 16, so bloom fills the dark rows mainly beside bright
    // pixels.
    auto half = [&](__m128i q) {
        __m128i sum = _mm_mullo_epi16(q, g);
        if (bloom) sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(q, q), 8), b));
        return _mm_srli_epi16(sum, 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + i));
        const __m128i out =
            _mm_packus_epi16(half(_mm_unpacklo_epi8(p, zero)), half(_mm_unpackhi_epi8(p, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dark + i), _mm_or_si128(out, opaque));
    }
#endif
    for (; i < n; ++i) {
        uint32_t out = 0xFF000000u;
        for (int lane = 0; lane < 3; ++lane) {
            const uint32_t q = lit[i] >> (8 * lane) & 0xFF;
            const uint32_t c = (q * gap + (bloom ? (q * q >> 8) * spread : 0)) >> 8;
            out |= c << (8 * lane);
        }
        dark[i] = out;
    }
}

}  // namespace

void PictureScaler::Axis::Map(int source, int destination, bool filter) {
    // The tables depend on these three values alone, so repeated drawings at one size reuse them.
    // The filter belongs to the comparison because the same sizes give different tables with and
    // without it.
    if (source == src && destination == dst && filter == linear) return;
    src = source, dst = destination, linear = filter;
    i0.resize(destination), i1.resize(destination), f.resize(destination);
    for (int d = 0; d < destination; ++d) {
        // The centre of the target pixel in source coordinates. From 320 to 640, pixel 3 lies at
        // 3.5 / 2 = 1.75, so the unfiltered map takes source pixel 1.
        double s = (d + 0.5) * source / destination;
        if (!filter) {
            i0[d] = i1[d] = std::min(source - 1, static_cast<int>(s));
            f[d] = 0;
            continue;
        }
        // Source pixels have their centres at halves, so the filter measures from there: 1.75
        // becomes 1.25, which is pixels 1 and 2 with a weight of 64 for the second. Before the
        // first centre the position is held at 0.
        s -= 0.5;
        if (s < 0) s = 0;
        int a = static_cast<int>(s);
        // Past the last centre there is no right neighbour. Both indices stay on the last pixel,
        // which keeps every read inside the row; a source one pixel wide always ends here.
        if (a >= source - 1) {
            i0[d] = i1[d] = source - 1;
            f[d] = 0;
            continue;
        }
        i0[d] = a;
        i1[d] = a + 1;
        // Rounding can give a full 256, which the blends accept: the first pixel then weighs 0.
        f[d] = static_cast<uint16_t>((s - a) * 256.0 + 0.5);
    }
    // The weight is repeated for each of the four channels, so that the vector loops can load it
    // straight beside the unpacked pixels.
    lanes.resize(static_cast<size_t>(destination) * 4);
    for (int d = 0; d < destination; ++d)
        for (int k = 0; k < 4; ++k) lanes[static_cast<size_t>(d) * 4 + k] = f[d];
}

void PictureScaler::WidenRow(const uint16_t* source, uint32_t* target, int count) {
    int i = 0;
#ifdef __SSE2__
    const __m128i low5 = _mm_set1_epi16(0x1F), low6 = _mm_set1_epi16(0x3F);
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i r = _mm_srli_epi16(p, 11);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), low6);
        const __m128i b = _mm_and_si128(p, low5);
        // The top bits are repeated at the bottom so that full intensity stays full: 31 becomes
        // 248 | 7 = 255, and a green of 63 becomes 252 | 3 = 255.
        const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        // Blue and green form the low 16 bits of a pixel, red and alpha the high 16. Interleaving
        // the two gives 0xAARRGGBB, so 0xF800 becomes 0xFFFF0000.
        const __m128i bg = _mm_or_si128(b8, _mm_slli_epi16(g8, 8));
        const __m128i ra = _mm_or_si128(r8, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 4), _mm_unpackhi_epi16(bg, ra));
    }
#endif
    for (; i < count; ++i) target[i] = WidenRgb565(source[i]);
}

// The source's row as 32-bit pixels: in place for a 32-bit source, else converted into scratch.
const uint32_t* PictureScaler::SourceRow(const PictureSource& source, int row, uint32_t* scratch) const {
    // The pitch counts bytes, not pixels. A converted row lasts only until scratch is next
    // written, and a row used in place keeps whatever alpha the source has, so the callers set
    // alpha themselves.
    const auto* bytes = static_cast<const uint8_t*>(source.pixels) + static_cast<size_t>(row) * source.pitch;
    if (!source.rgb565) return reinterpret_cast<const uint32_t*>(bytes);
    WidenRow(reinterpret_cast<const uint16_t*>(bytes), scratch, source.width);
    return scratch;
}

void PictureScaler::Draw(const PictureSource& source, uint32_t* target, int width, int height,
                         PictureFilter filter, bool bloom) {
    // With nothing to draw, or nowhere to draw it, the target is left untouched.
    if (!source.pixels || source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return;
    // Done once before any row work; the instruction itself needs AVX, hence the test.
    if (HasAvx2()) ClearUpperHalves();
    sourceRow.resize(static_cast<size_t>(source.width));
    const bool scaled = width != source.width || height != source.height;
    // At the source's own size both filters give the source itself; the rows need two target
    // rows to each emulated one.
    if (filter == PictureFilter::Smooth && scaled)
        DrawSmooth(source, target, width, height);
    else if ((filter == PictureFilter::Scanlines || filter == PictureFilter::Crt) &&
             height >= 2 * source.height)
        DrawScanlines(source, target, width, height, filter == PictureFilter::Crt,
                      bloom && filter == PictureFilter::Crt);
    else
        DrawSharp(source, target, width, height);
}

// Needs x mapped without the filter for this width. A 32-bit row of equal width still goes through
// ScaleRow, because its alpha has to be made opaque.
void PictureScaler::SharpRow(const PictureSource& source, int row, uint32_t* out, int width) {
    // At the source's width an RGB565 row widens straight into the target.
    if (width == source.width && source.rgb565)
        SourceRow(source, row, out);
    else
        ScaleRow(SourceRow(source, row, sourceRow.data()), source.width, out, width);
}

// Doubling and quadrupling need no map lookups. Other widths, threefold included, read the nearest
// pixel from x.i0, which must already be mapped from count to width.
void PictureScaler::ScaleRow(const uint32_t* pixels, int count, uint32_t* out, int width) {
    if (width == count * 2 || width == count * 4) {
        Repeat(pixels, out, count, width / count);
        return;
    }
    const int* map = x.i0.data();
    for (int dx = 0; dx < width; ++dx) out[dx] = pixels[map[dx]] | 0xFF000000u;
}

void PictureScaler::DrawSharp(const PictureSource& source, uint32_t* target, int width, int height) {
    x.Map(source.width, width, false);
    y.Map(source.height, height, false);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int dy = 0; dy < height; ++dy) {
        // The row map never decreases, so target rows of one source row are neighbours and
        // comparing with the row above finds every repeat. At threefold height one row is made and
        // two are copied.
        uint32_t* out = target + static_cast<size_t>(dy) * width;
        if (dy > 0 && y.i0[dy] == y.i0[dy - 1])
            std::memcpy(out, out - width, rowBytes);
        else
            SharpRow(source, y.i0[dy], out, width);
    }
}

void PictureScaler::DrawScanlines(const PictureSource& source, uint32_t* target, int width, int height,
                                  bool crt, bool bloom) {
    x.Map(source.width, width, false);
    y.Map(source.height, height, false);
    // Stripes need at least two target columns to each emulated one. On a narrower target only
    // they are dropped; the dark rows and their bloom remain.
    crt = crt && width >= 2 * source.width;
    // The weights depend on the column alone, so they are rebuilt only when the width changes.
    // Column 0 favours lane 2 (red), column 1 lane 1 (green), column 2 lane 0 (blue).
    if (crt && stripes.size() != static_cast<size_t>(width) * 4) {
        stripes.resize(static_cast<size_t>(width) * 4);
        for (int c = 0; c < width; ++c) {
            // Lanes in memory order blue, green, red, alpha; the stripes go red, green, blue.
            const int own = 2 - c % 3;
            for (int lane = 0; lane < 4; ++lane)
                stripes[static_cast<size_t>(c) * 4 + lane] = lane == 3     ? 256
                                                             : lane == own ? STRIPE_OWN
                                                                           : STRIPE_OTHER;
        }
    }
    darkRow.resize(static_cast<size_t>(source.width));
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto row = [&](int dy) { return target + static_cast<size_t>(dy) * width; };
    // The target rows this emulated row was first made in, lit and dark; the others copy them.
    int made = -1, lit = -1, dark = -1;
    for (int dy = 0; dy < height; ++dy) {
        const int sy = y.i0[dy];
        // A new emulated row forgets both finished rows, so its first target row is lit. By the
        // centre test below, scale 2 gives one lit and one dark row, scale 3 two and one, scale 4
        // three and one.
        if (sy != made) {
            made = sy;
            lit = dark = -1;
        }
        // The row's centre in the lower third of its emulated row: (dy + 1/2) / scale - sy >= 2/3.
        // From 2x up an emulated row's first target row is always lit.
        const bool isDark = lit >= 0 && 3LL * (2 * dy + 1) * source.height >= (6LL * sy + 4) * height;
        // A reference, so that storing dy at the end of the loop marks the right kind as made.
        int& first = isDark ? dark : lit;
        if (first >= 0) {
            std::memcpy(row(dy), row(first), rowBytes);
            continue;
        }
        // Darkened at the emulated width, a quarter of the work at 4x.
        if (isDark) {
            // The row is fetched again because SharpRow may have widened it straight into the
            // target, leaving sourceRow stale. The result goes to a buffer of its own since a
            // 32-bit source is read in place and must not change.
            Darken(SourceRow(source, sy, sourceRow.data()), darkRow.data(), source.width, bloom);
            ScaleRow(darkRow.data(), source.width, row(dy), width);
        } else {
            SharpRow(source, sy, row(dy), width);
        }
        // Weighed before the row is recorded as made, so the copies already carry the stripes and
        // are not weighed twice.
        if (crt) WeighChannels(row(dy), stripes.data(), width);
        first = dy;
    }
}

// Each pixel `times` times over (2 or 4), alpha made opaque: the common whole-number scales.
void PictureScaler::Repeat(const uint32_t* row, uint32_t* out, int count, int times) {
    int i = 0;
#ifdef __SSE2__
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), opaque);
        __m128i* o = reinterpret_cast<__m128i*>(out + static_cast<size_t>(i) * times);
        // The vector loop knows two cases only: any value but 2 writes four copies of each pixel.
        if (times == 2) {
            _mm_storeu_si128(o, _mm_unpacklo_epi32(p, p));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(p, p));
        } else {
            // Each shuffle constant repeats one pixel's index four times: 0x00 is pixel 0, 0x55
            // pixel 1, 0xAA pixel 2, 0xFF pixel 3.
            _mm_storeu_si128(o, _mm_shuffle_epi32(p, 0x00));
            _mm_storeu_si128(o + 1, _mm_shuffle_epi32(p, 0x55));
            _mm_storeu_si128(o + 2, _mm_shuffle_epi32(p, 0xAA));
            _mm_storeu_si128(o + 3, _mm_shuffle_epi32(p, 0xFF));
        }
    }
#endif
    for (; i < count; ++i)
        for (int k = 0; k < times; ++k) out[static_cast<size_t>(i) * times + k] = row[i] | 0xFF000000u;
}

const uint32_t* PictureScaler::ScaledRow(const PictureSource& source, int row, bool avx2) {
    // Rows are cached by parity. The two neighbours of a blend differ by one, so making the second
    // never overwrites the first. Going from rows 4 and 5 to 5 and 6, row 5 is reused and 6
    // replaces 4. A returned pointer holds until another row of the same parity is made.
    const int slot = row & 1;
    if (rowOf[slot] == row) return rows[slot].data();
    const uint32_t* src = SourceRow(source, row, sourceRow.data());
    uint32_t* out = rows[slot].data();
    const int n = x.dst;
    const int* i0 = x.i0.data();
    const int* i1 = x.i1.data();
    const uint16_t* f = x.f.data();
    const uint16_t* lanes = x.lanes.data();
    // The three loops share d, each going on where the wider one stopped.
    int d = avx2 ? ScaleRowAvx2(src, i0, i1, lanes, out, n) : 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    for (; d + 4 <= n; d += 4) {
        // The arguments run from the highest lane to the lowest, hence the descending indices.
        const __m128i a = _mm_set_epi32(static_cast<int>(src[i0[d + 3]]), static_cast<int>(src[i0[d + 2]]),
                                        static_cast<int>(src[i0[d + 1]]), static_cast<int>(src[i0[d]]));
        const __m128i b = _mm_set_epi32(static_cast<int>(src[i1[d + 3]]), static_cast<int>(src[i1[d + 2]]),
                                        static_cast<int>(src[i1[d + 1]]), static_cast<int>(src[i1[d]]));
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + d * 4));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + d * 4 + 8));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wlo)),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wlo));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, whi)),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), whi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + d),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
#endif
    for (; d < n; ++d) out[d] = Lerp32(src[i0[d]], src[i1[d]], f[d]);
    rowOf[slot] = row;
    return out;
}

void PictureScaler::DrawSmooth(const PictureSource& source, uint32_t* target, int width, int height) {
    const bool avx2 = HasAvx2();
    x.Map(source.width, width, true);
    y.Map(source.height, height, true);
    for (auto& r : rows) r.resize(static_cast<size_t>(width));
    // The cache knows rows by number only, so it must be emptied for each drawing, or rows of the
    // previous picture or width would be taken for this one's.
    rowOf[0] = rowOf[1] = -1;
    for (int dy = 0; dy < height; ++dy) {
        const uint32_t* a = ScaledRow(source, y.i0[dy], avx2);
        // With a weight of 0 the second row would not show, so it is not scaled at all.
        const uint32_t* b = y.f[dy] ? ScaledRow(source, y.i1[dy], avx2) : a;
        uint32_t* out = target + static_cast<size_t>(dy) * width;
        const uint32_t f = y.f[dy];
        // A plain copy is enough here, but it must still set alpha, which the horizontal pass
        // leaves as interpolated.
        if (f == 0) {
            for (int i = 0; i < width; ++i) out[i] = a[i] | 0xFF000000u;
        } else if (avx2) {
            BlendRowsAvx2(a, b, out, width, f);
        } else {
            BlendRows(a, b, out, width, f, 0);
        }
    }
}
