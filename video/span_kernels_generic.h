#pragma once
// The row kernels, written once over a vector type and compiled once per instruction-set
// level: span_kernels_sse2.cpp, span_kernels_ssse3.cpp and span_kernels_avx2.cpp each
// include this file in a translation unit built for its level and instantiate
// MakeSpanKernels with their own operations type O, declared in an anonymous namespace.
//
// Everything here is a template on O, so every function compiled from this file has internal
// linkage and is compiled for one level only: no copy built with AVX2 instructions can stand
// in for one that a processor without AVX2 runs. For the same reason nothing here calls into
// the standard library (memcpy is the compiler's builtin).
//
// O provides a vector V of O::N 16-bit lanes: Load and Store (unaligned), Set (broadcast),
// And, Or, Xor, Add, AddSat (unsigned, saturating), MulLo, MulHi (unsigned high half),
// Shl<n>, Shr<n>, Eq and Select(mask, a, b) = mask ? a : b lane by lane. O::CHUNKS_4BIT is the
// number of 8-texel chunks of 4-bit texels O::Convert4Bit turns into colours at once with a
// byte shuffle, 0 when the level has none. Likewise O::GATHER_GROUPS is the number of
// 8-pixel groups O::GatherWindows picks from their windows at once (see GatherPlan), 0 for
// none, and O::Windowed(plan, g) whether groups g onwards all have windows. With
// O::ROTATED_GATHERS set, O::FetchRotated fetches rotated rows by vector gathers.
// O::LoadEntries(p, low, high) loads O::N little-endian 32-bit words into their low and high
// halfwords.
#include <cstdint>

#include "video/span_kernels.h"

namespace span_kernels {

// ---- writing a row ----

// Applies pixel(col, old) to the row a vector at a time. The last partial vector goes
// through a full one on copies, so nothing past pixel n - 1 is read or written.
template <class O, class Pixel>
[[gnu::always_inline]] inline void EachVector(const uint16_t* col, uint16_t* dst, uint32_t n,
                                              const Pixel& pixel) {
    uint32_t k = 0;
    for (; k + O::N <= n; k += O::N) O::Store(dst + k, pixel(O::Load(col + k), O::Load(dst + k)));
    if (k < n) {
        uint16_t c[O::N] = {}, d[O::N] = {};
        __builtin_memcpy(c, col + k, (n - k) * 2);
        __builtin_memcpy(d, dst + k, (n - k) * 2);
        O::Store(d, pixel(O::Load(c), O::Load(d)));
        __builtin_memcpy(dst + k, d, (n - k) * 2);
    }
}

// The channels of an RGB565 colour widened to 8 bits (r8 = p >> 8 & 0xF8, g8 = p >> 3 & 0xFC,
// b8 = (p & 0x1F) << 3), and the same shifted left by 8: what MulHi by a byte b turns into
// (channel * b) >> 8, the tint of a channel.
template <class O>
[[gnu::always_inline]] inline typename O::V Red8High(typename O::V p) {
    return O::And(p, O::Set(0xF800));
}
template <class O>
[[gnu::always_inline]] inline typename O::V Green8High(typename O::V p) {
    return O::template Shl<5>(O::And(p, O::Set(0x07E0)));
}
template <class O>
[[gnu::always_inline]] inline typename O::V Blue8High(typename O::V p) {
    return O::template Shl<11>(p);
}
template <class O>
[[gnu::always_inline]] inline typename O::V Red8(typename O::V p) {
    return O::template Shr<8>(O::And(p, O::Set(0xF800)));
}
template <class O>
[[gnu::always_inline]] inline typename O::V Green8(typename O::V p) {
    return O::template Shr<3>(O::And(p, O::Set(0x07E0)));
}
template <class O>
[[gnu::always_inline]] inline typename O::V Blue8(typename O::V p) {
    return O::template Shl<3>(O::And(p, O::Set(0x001F)));
}

// 8-bit channels back to RGB565, truncating.
template <class O>
[[gnu::always_inline]] inline typename O::V Pack(typename O::V r, typename O::V g, typename O::V b) {
    return O::Or(
        O::Or(O::And(O::template Shl<8>(r), O::Set(0xF800)), O::And(O::template Shl<3>(g), O::Set(0x07E0))),
        O::template Shr<3>(b));
}

// The writes, one colour operation each, with their constants broadcast once per draw.
template <class O>
struct CopyWrite {
    using V = typename O::V;
    V skip;
    explicit CopyWrite(const WriteParams& p) : skip(O::Set(p.skip)) {}
    [[gnu::always_inline]] V operator()(V c, V old) const { return O::Select(O::Eq(c, skip), old, c); }
};

template <class O>
struct TintWrite {
    using V = typename O::V;
    V skip, tr, tg, tb;
    explicit TintWrite(const WriteParams& p)
        : skip(O::Set(p.skip)), tr(O::Set(p.tint[0])), tg(O::Set(p.tint[1])), tb(O::Set(p.tint[2])) {}
    [[gnu::always_inline]] V operator()(V c, V old) const {
        const V out = Pack<O>(O::MulHi(Red8High<O>(c), tr), O::MulHi(Green8High<O>(c), tg),
                              O::MulHi(Blue8High<O>(c), tb));
        return O::Select(O::Eq(c, skip), old, out);
    }
};

// The factor of one channel: a constant, or the source or destination channel itself, turned
// into 256 - x when the selector inverts (x ^ 0xFFFF + 257 = 256 - x in 16 bits).
template <class O, int Kind>
[[gnu::always_inline]] inline typename O::V Factor(typename O::V constant, typename O::V x, typename O::V add,
                                                   typename O::V source, typename O::V dest) {
    if constexpr (Kind == FACTOR_CONSTANT) {
        (void)x, (void)add, (void)source, (void)dest;
        return constant;
    } else if constexpr (Kind == FACTOR_SOURCE) {
        return O::Add(O::Xor(source, x), add);
    } else {
        return O::Add(O::Xor(dest, x), add);
    }
}

// The source tinted, then source * factor + destination * factor per channel. Each product
// fits 16 bits (255 * 256, 248 * 256); their saturated sum shifted down is the sum shifted
// down, limited to 255, exactly.
template <class O, int SK, int DK>
struct BlendWrite {
    using V = typename O::V;
    V skip, tr, tg, tb, fr, fg, fb, gr, gg, gb, sx, sa, dx, da;
    explicit BlendWrite(const WriteParams& p)
        : skip(O::Set(p.skip)),
          tr(O::Set(p.tint[0])),
          tg(O::Set(p.tint[1])),
          tb(O::Set(p.tint[2])),
          fr(O::Set(p.sourceFactor[0])),
          fg(O::Set(p.sourceFactor[1])),
          fb(O::Set(p.sourceFactor[2])),
          gr(O::Set(p.destFactor[0])),
          gg(O::Set(p.destFactor[1])),
          gb(O::Set(p.destFactor[2])),
          sx(O::Set(p.sourceXor)),
          sa(O::Set(p.sourceAdd)),
          dx(O::Set(p.destXor)),
          da(O::Set(p.destAdd)) {}
    [[gnu::always_inline]] V Channel(V s, V d, V sourceConstant, V destConstant) const {
        const V f = Factor<O, SK>(sourceConstant, sx, sa, s, d);
        const V g = Factor<O, DK>(destConstant, dx, da, s, d);
        return O::template Shr<8>(O::AddSat(O::MulLo(s, f), O::MulLo(d, g)));
    }
    [[gnu::always_inline]] V operator()(V c, V old) const {
        const V r = Channel(O::MulHi(Red8High<O>(c), tr), Red8<O>(old), fr, gr);
        const V g = Channel(O::MulHi(Green8High<O>(c), tg), Green8<O>(old), fg, gg);
        const V b = Channel(O::MulHi(Blue8High<O>(c), tb), Blue8<O>(old), fb, gb);
        return O::Select(O::Eq(c, skip), old, Pack<O>(r, g, b));
    }
};

// height rows of width pixels, stride apart, set to value.
template <class O>
void Fill(uint16_t* dst, uint32_t stride, uint32_t width, uint32_t height, uint16_t value) {
    const typename O::V v = O::Set(value);
    for (uint32_t r = 0; r < height; ++r, dst += stride) {
        if (width < O::N) {
            for (uint32_t k = 0; k < width; ++k) dst[k] = value;
            continue;
        }
        for (uint32_t k = 0; k + O::N <= width; k += O::N) O::Store(dst + k, v);
        O::Store(dst + width - O::N, v);  // the tail, overlapping pixels already filled
    }
}

// ---- converting a palette ----

// 256 entries 0x00RRGGBB to RGB565; colours that only resemble the key (same RGB565, other
// 32-bit value) and the keying-off value move by one step of blue, as the scalar conversion
// does. Works on the entries' low and high halfwords side by side.
template <class O>
void ConvertPalette(const uint8_t* source, const PaletteKey& k, uint16_t* out) {
    using V = typename O::V;
    const V keyLow = O::Set(static_cast<uint16_t>(k.key)),
            keyHigh = O::Set(static_cast<uint16_t>(k.key >> 16));
    const V keyColour = O::Set(k.keyColour), none = O::Set(k.keyingOff), ones = O::Set(0xFFFF),
            one = O::Set(1);
    for (uint32_t i = 0; i < 256; i += O::N) {
        V low, high;
        O::LoadEntries(source + i * 4, low, high);
        const V p = O::Or(O::Or(O::And(O::template Shl<8>(high), O::Set(0xF800)),
                                O::And(O::template Shr<5>(low), O::Set(0x07E0))),
                          O::And(O::template Shr<3>(low), O::Set(0x001F)));
        const V otherEntry = O::Xor(O::And(O::Eq(low, keyLow), O::Eq(high, keyHigh)), ones);
        const V move = O::Or(O::And(O::Eq(p, keyColour), otherEntry), O::Eq(p, none));
        const V moved =
            O::Select(O::Eq(O::And(p, O::Set(0x001F)), O::Set(0x001F)), O::Add(p, ones), O::Add(p, one));
        O::Store(out + i, O::Select(move, moved, p));
    }
}

// ---- fetching a row's colours ----

// Bytes of one 8-texel chunk: 4-bit, 8-bit, 16-bit texels.
template <int Format>
constexpr uint32_t CHUNK_BYTES = Format == 0   ? 4
                                 : Format == 1 ? 8
                                               : 16;

template <class O, bool Tiled, int Format>
[[gnu::always_inline]] inline const uint8_t* ChunkAt(const TexelRow& row, uint32_t j) {
    if constexpr (Tiled) {
        uint16_t tile;
        __builtin_memcpy(&tile, row.tileMap + j * 2, 2);
        return row.texels + static_cast<uint32_t>(tile) * 8 * CHUNK_BYTES<Format>;  // 64 texels a tile
    } else {
        return row.texels + j * CHUNK_BYTES<Format>;
    }
}

// Colour of texel t counted from base (base is at an even texel for 4-bit texels).
template <class O, int Format>
[[gnu::always_inline]] inline uint16_t TexelAt(const uint8_t* base, uint32_t t, const uint16_t* palette) {
    if constexpr (Format == 0) {
        return palette[(base[t >> 1] >> ((~t & 1) << 2)) & 0xF];  // even texels in the high nibble
    } else if constexpr (Format == 1) {
        return palette[base[t]];
    } else {
        uint16_t v;
        __builtin_memcpy(&v, base + t * 2, 2);
        return v;
    }
}

// Eight 8-bit texels into colours, written out (a loop is not unrolled at -O2): two loads
// and a store each.
template <class O>
[[gnu::always_inline]] inline void Convert8Bit(const uint8_t* t, const uint16_t* palette, uint16_t* out) {
    out[0] = palette[t[0]], out[1] = palette[t[1]], out[2] = palette[t[2]], out[3] = palette[t[3]];
    out[4] = palette[t[4]], out[5] = palette[t[5]], out[6] = palette[t[6]], out[7] = palette[t[7]];
}

template <class O, bool Tiled, int Format>
const uint16_t* FetchUnit(const TexelRow& row, uint32_t tx0, uint32_t n, uint16_t* buffer) {
    // Chunks converted at once: several for the shuffled 4-bit lookups, else one.
    constexpr uint32_t G = Format == 0 && O::CHUNKS_4BIT > 0 ? O::CHUNKS_4BIT : 1;
    static_assert(G == 1 || G == 2 || G == 4);
    const uint32_t first = tx0 >> 3, chunks = ((tx0 & 7) + n + 7) >> 3, mask = row.chunkMask;
    const uint16_t* palette = row.palette;
    for (uint32_t i = 0; i < chunks; i += G) {
        uint16_t* out = buffer + i * 8;
        const uint32_t j = first + i;
        const uint8_t* p[G];
        p[0] = ChunkAt<O, Tiled, Format>(row, j & mask);
        if constexpr (G >= 2) p[1] = ChunkAt<O, Tiled, Format>(row, (j + 1) & mask);
        if constexpr (G == 4) {
            p[2] = ChunkAt<O, Tiled, Format>(row, (j + 2) & mask);
            p[3] = ChunkAt<O, Tiled, Format>(row, (j + 3) & mask);
        }
        if constexpr (Format == 0 && O::CHUNKS_4BIT > 0) {
            O::Convert4Bit(p, row, out);
        } else if constexpr (Format == 1) {
            Convert8Bit<O>(p[0], palette, out);
        } else if constexpr (Format == 2) {
            __builtin_memcpy(out, p[0], 16);
        } else {
            uint32_t t;
            __builtin_memcpy(&t, p[0], 4);
            for (int k = 0; k < 8; ++k) out[k] = palette[(t >> ((k ^ 1) * 4)) & 0xF];
        }
    }
    return buffer + (tx0 & 7);
}

template <class O, bool Tiled, int Format>
void FetchScaled(const TexelRow& row, const uint16_t* xs, uint32_t n, uint16_t* out) {
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t x = xs[k];
        if constexpr (Tiled)
            out[k] = TexelAt<O, Format>(ChunkAt<O, Tiled, Format>(row, x >> 3), x & 7, row.palette);
        else
            out[k] = TexelAt<O, Format>(row.texels, x, row.palette);
    }
}

// A rotated or sheared row, pixel by pixel, unless the level gathers (O::ROTATED_GATHERS: then
// O::FetchRotated does it a vector at a time).
template <class O, bool NoWrap, bool Tiled, int Format>
void FetchRotated(const RotatedTexture& t, uint32_t u, uint32_t v, uint32_t n, uint16_t* out) {
    if constexpr (O::ROTATED_GATHERS) {
        O::template FetchRotated<NoWrap, Tiled, Format>(t, u, v, n, out);
    } else {
        for (uint32_t k = 0; k < n; ++k, u += t.uStep, v += t.vStep) {
            uint32_t tx = u >> 9, ty = v >> 9;
            if constexpr (NoWrap) {
                if (tx > t.wMask || ty > t.hMask) {
                    out[k] = t.outside;
                    continue;
                }
            }
            tx &= t.wMask, ty &= t.hMask;
            uint32_t texel;
            if constexpr (Tiled) {
                uint16_t tile;
                __builtin_memcpy(&tile, t.tileMap + (((ty >> 3) << (t.wShift - 3) | tx >> 3) << 1), 2);
                texel = static_cast<uint32_t>(tile) * 64 + ((ty & 7) << 3) + (tx & 7);
            } else {
                texel = ty << t.wShift | tx;
            }
            out[k] = TexelAt<O, Format>(t.texels, texel, t.palette);
        }
    }
}

// The colours of pixels 0..n-1 picked from a row of colours by the plan: a shuffle of each
// group's 8-colour window, one colour at a time for a group without one. Writes whole groups
// (up to 7 entries past n); a window may reach up to 7 colours past the row's last one, lanes
// that are never picked.
template <class O>
void Gather(const uint16_t* colours, const uint16_t* xs, const GatherPlan& plan, uint32_t n, uint16_t* out) {
    // colours may be texture memory itself: read through memcpy.
    const auto one = [&](uint32_t k) { __builtin_memcpy(out + k, colours + xs[k], 2); };
    const uint32_t groups = (n + 7) / 8;
    uint32_t g = 0;
    for (; g + O::GATHER_GROUPS <= groups; g += O::GATHER_GROUPS) {
        if (O::Windowed(plan, g)) {
            O::GatherWindows(colours, plan, g, out + g * 8);
        } else {
            for (uint32_t k = g * 8; k < (g + O::GATHER_GROUPS) * 8 && k < n; ++k) one(k);
        }
    }
    for (uint32_t k = g * 8; k < n; ++k) one(k);
}

// The colours of one row of the plan: in the plan's buffers, or in the texture.
template <class O>
[[gnu::always_inline]] inline const uint16_t* FetchRow(const SpanPlan& plan, const TexelRow& row) {
    if (plan.columns == COLUMNS_SCALED) {
        plan.fetchScaled(row, plan.xs, plan.width, plan.buffer);
        return plan.buffer;
    }
    const uint16_t* colours = plan.direct ? reinterpret_cast<const uint16_t*>(row.texels) + plan.first
                                          : plan.fetchUnit(row, plan.first, plan.count, plan.colourBuffer);
    if constexpr (O::GATHER_GROUPS > 0) {
        if (plan.columns == COLUMNS_GATHER) {
            Gather<O>(colours, plan.xs, *plan.gatherPlan, plan.width, plan.buffer);
            return plan.buffer;
        }
    }
    return colours;
}

template <class O, class Write>
void Draw(const SpanPlan& plan) {
    const Write write(plan.params);
    if (plan.columns == COLUMNS_ROTATED) {
        uint32_t u = plan.startU, v = plan.startV;
        uint16_t* dst = plan.destination;
        for (uint32_t r = 0; r < plan.height; ++r, u += plan.uStepY, v += plan.vStepY, dst += plan.stride) {
            plan.fetchRotated(*plan.rotated, u, v, plan.width, plan.buffer);
            EachVector<O>(plan.buffer, dst, plan.width, write);
        }
        return;
    }
    TexelRow row = plan.row;
    const uint16_t* col = plan.colours;
    uint32_t fetched = ~0u, v = plan.startV;
    uint16_t* dst = plan.destination;
    for (uint32_t r = 0; r < plan.height; ++r, v += plan.vStepY, dst += plan.stride) {
        const uint32_t ty = (v >> 9) & plan.hMask;
        if (ty != fetched && plan.columns != COLUMNS_CONSTANT) {
            fetched = ty;
            if (plan.tiled) {
                row.texels = plan.texels + (ty & 7) * plan.tileRowBytes;
                row.tileMap = plan.tileMap + (ty >> 3) * plan.tileMapRowBytes;
            } else {
                row.texels = plan.texels + ty * plan.rowBytes;
            }
            col = FetchRow<O>(plan, row);
        }
        EachVector<O>(col, dst, plan.width, write);
    }
}

template <class O>
constexpr SpanKernels MakeSpanKernels() {
    constexpr int C = FACTOR_CONSTANT, S = FACTOR_SOURCE, D = FACTOR_DESTINATION;
    return SpanKernels{
        {{FetchUnit<O, false, 0>, FetchUnit<O, false, 1>, FetchUnit<O, false, 2>},
         {FetchUnit<O, true, 0>, FetchUnit<O, true, 1>, FetchUnit<O, true, 2>}},
        {{FetchScaled<O, false, 0>, FetchScaled<O, false, 1>, FetchScaled<O, false, 2>},
         {FetchScaled<O, true, 0>, FetchScaled<O, true, 1>, FetchScaled<O, true, 2>}},
        {{{FetchRotated<O, false, false, 0>, FetchRotated<O, false, false, 1>,
           FetchRotated<O, false, false, 2>},
          {FetchRotated<O, false, true, 0>, FetchRotated<O, false, true, 1>,
           FetchRotated<O, false, true, 2>}},
         {{FetchRotated<O, true, false, 0>, FetchRotated<O, true, false, 1>, FetchRotated<O, true, false, 2>},
          {FetchRotated<O, true, true, 0>, FetchRotated<O, true, true, 1>, FetchRotated<O, true, true, 2>}}},
        O::GATHER_GROUPS > 0,
        {Draw<O, CopyWrite<O>>, Draw<O, TintWrite<O>>, Draw<O, BlendWrite<O, C, C>>,
         Draw<O, BlendWrite<O, C, S>>, Draw<O, BlendWrite<O, C, D>>, Draw<O, BlendWrite<O, S, C>>,
         Draw<O, BlendWrite<O, S, S>>, Draw<O, BlendWrite<O, S, D>>, Draw<O, BlendWrite<O, D, C>>,
         Draw<O, BlendWrite<O, D, S>>, Draw<O, BlendWrite<O, D, D>>},
        Fill<O>,
        ConvertPalette<O>,
    };
}

}  // namespace span_kernels
