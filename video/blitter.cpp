/*
 * Executes draw commands that copy, tint or blend textured rectangles, or fill plain ones, into a
 * 16-bit framebuffer. ExecuteCommand first updates the state that lasts between commands, then
 * reloads the converted palette if needed, and finally gathers everything a draw needs into a
 * DrawContext. The draw goes to vector kernels when SetVectorLevel has selected some, otherwise to
 * the scalar loops here. Those are templates picked once per command by tiling, mode, texel
 * format, wrapping and blend factors, so the pixel loop does not test these choices again.
 * Blending relies on tables that must be built from the context before the first pixel.
 */
#include "video/blitter.h"

#include <bit>
#include <cstring>

namespace {

// Copying through memcpy allows any alignment and avoids reading bytes through a pointer of
// another type; the value comes out in the byte order of the host.
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Converts the latched palette; colours that only resemble the key, and the value that
// stands for "keying off", are moved by one step of blue so they stay visible.
void Blitter::LoadPalette(const uint8_t* textureBase) {
    // A palette is 256 entries of 4 bytes, hence the 1024.
    const uint8_t* source = textureBase + static_cast<uint32_t>(state.paletteIndex) * 1024;
    const uint32_t key = state.key;
    // Recording the index is what lets ExecuteCommand skip the conversion while later commands use
    // the same palette.
    paletteCache.index = state.paletteIndex;
    const uint16_t key16 = Colour24To16(key);
    if (kernels) return kernels->convertPalette(source, {key, key16, TRANSPARENT_NONE}, paletteCache.entries);
    for (int i = 0; i < 256; ++i) {
        uint32_t entry = Load32(source + i * 4);
        uint16_t p = Colour24To16(entry);
        // An entry equal to the key in all 24 bits keeps key16 and is skipped when drawn, unless
        // that value is TRANSPARENT_NONE. The step is down when blue is already 31, because adding
        // 1 would carry into green: 0x001F becomes 0x001E, while 0x0000 becomes 0x0001.
        if ((p == key16 && entry != key) || p == TRANSPARENT_NONE) p = (p & 0x1F) == 31 ? p - 1 : p + 1;
        paletteCache.entries[i] = p;
    }
}

namespace {

// The colour of texel n of the texture. Every address these reach lies inside texture
// memory plus TEXTURE_MEMORY_SLACK, so no bounds check is needed here.
template <int Format>
[[gnu::always_inline]] inline uint16_t FetchTexel(const DrawContext& c, uint32_t n) {
    // Two texels share a byte. The shift is 4 for even n and 0 for odd n, so a byte of 0xA3 gives
    // entry 0xA for texel 0 and entry 3 for texel 1.
    if constexpr (Format == 0) {
        uint32_t byte = c.texels[n >> 1];
        return c.palette[(byte >> ((~n & 1) << 2)) & 0xF];  // even texels in the high nibble
    } else if constexpr (Format == 1) {
        return c.palette[c.texels[n]];
    } else {
        // Direct colour bypasses the palette, so these texels do not get the key adjustment made
        // in LoadPalette.
        return Load16(c.texels + n * 2);
    }
}

// The blend with its selectors resolved once per command. A channel's source term depends
// only on the source field when its factor is a constant or the source itself, likewise the
// destination term on the destination field: those come from small tables built per command.
// Only a source factor taken from the destination (or the reverse) multiplies per pixel.
// Inversion is (x ^ ~0) + 257 = 256 - x.
struct BlendSetup {
    // Sized for the 6-bit green field; red and blue fill and read just the first 32 entries.
    uint32_t sourceValue[3][64];  // the tinted source channel, by its 5- or 6-bit field
    uint32_t sourceTerm[3][64];   // source channel * source factor
    uint32_t destTerm[3][64];     // destination channel * destination factor
    // With inversion off both the xor and the addend are 0 and the factor passes through
    // unchanged, so one expression serves both cases without a branch.
    uint32_t sXor, sAdd, dXor, dAdd;
};

constexpr uint32_t FIELD_MASK[3] = {0x1F, 0x3F, 0x1F};
// Fields are widened with zero low bits, so full red is 31 << 3 = 248 and full green is 63 << 2 =
// 252, not 255.
constexpr uint32_t EXPAND_SHIFT[3] = {3, 2, 3};

void MakeBlendSetup(const DrawContext& c, BlendSetup& b) {
    const uint8_t ss = c.sourceSelector, ds = c.destinationSelector;
    b.sXor = (ss & 0x20) ? ~0u : 0u, b.sAdd = (ss & 0x20) ? 257u : 0u;
    b.dXor = (ds & 0x20) ? ~0u : 0u, b.dAdd = (ds & 0x20) ? 257u : 0u;
    const FactorKind sk = KindOf(ss), dk = KindOf(ds);
    for (int ch = 0; ch < 3; ++ch) {
        // Channel 0 takes bits 16 to 23 of the tint, channel 1 bits 8 to 15 and channel 2 bits 0
        // to 7.
        const uint32_t tint = (c.tint >> (16 - 8 * ch)) & 0xFF;
        const uint32_t sc = ConstantFactor(ss, c, ch), dc = ConstantFactor(ds, c, ch);
        for (uint32_t f = 0; f <= FIELD_MASK[ch]; ++f) {
            const uint32_t expanded = f << EXPAND_SHIFT[ch];
            // The division is by 256, so even a tint of 0xFF lowers a value slightly: 248 * 255 >>
            // 8 = 247.
            const uint32_t sv = (expanded * tint) >> 8;
            b.sourceValue[ch][f] = sv;
            // Terms are kept unshifted at 256 times their size, so that BlendChannel rounds once,
            // after adding. When the factor comes from the other pixel, the entry stored here is
            // not read; BlendChannel multiplies for itself.
            b.sourceTerm[ch][f] = sv * (sk == FACTOR_SOURCE ? (sv ^ b.sXor) + b.sAdd : sc);
            b.destTerm[ch][f] = expanded * (dk == FACTOR_DESTINATION ? (expanded ^ b.dXor) + b.dAdd : dc);
        }
    }
}

// The tinted channels by field: the tint mode's whole colour operation.
void MakeTintTable(const DrawContext& c, BlendSetup& b) {
    // Fills sourceValue alone. The term tables and inversion values stay uninitialised, which is
    // acceptable because the tint path of WritePixel does not read them.
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t tint = (c.tint >> (16 - 8 * ch)) & 0xFF;
        for (uint32_t f = 0; f <= FIELD_MASK[ch]; ++f)
            b.sourceValue[ch][f] = ((f << EXPAND_SHIFT[ch]) * tint) >> 8;
    }
}

template <int SK, int DK>
[[gnu::always_inline]] inline uint32_t BlendChannel(const BlendSetup& b, int ch, uint32_t sf, uint32_t df) {
    uint32_t sourceTerm, destTerm;
    // The source factor is the framebuffer channel here, so the product depends on both pixels and
    // cannot come from a table with one index.
    if constexpr (SK == FACTOR_DESTINATION)
        sourceTerm = b.sourceValue[ch][sf] * (((df << EXPAND_SHIFT[ch]) ^ b.sXor) + b.sAdd);
    else
        sourceTerm = b.sourceTerm[ch][sf];
    if constexpr (DK == FACTOR_SOURCE)
        destTerm = (df << EXPAND_SHIFT[ch]) * ((b.sourceValue[ch][sf] ^ b.dXor) + b.dAdd);
    else
        destTerm = b.destTerm[ch][df];
    // The sum can exceed a byte and is clamped: 240 and 80, each with a factor of 256, give (61440
    // + 20480) >> 8 = 320, stored as 255.
    uint32_t v = (sourceTerm + destTerm) >> 8;
    return v > 255 ? 255 : v;
}

template <int SK, int DK>
[[gnu::always_inline]] inline uint16_t BlendResolved(uint16_t col, uint16_t dst, const BlendSetup& b) {
    // The pixel layout is 5 bits of red at the top, 6 of green, then 5 of blue; each field indexes
    // the tables directly.
    uint32_t r = BlendChannel<SK, DK>(b, 0, col >> 11, dst >> 11);
    uint32_t g = BlendChannel<SK, DK>(b, 1, (col >> 5) & 0x3F, (dst >> 5) & 0x3F);
    uint32_t bl = BlendChannel<SK, DK>(b, 2, col & 0x1F, dst & 0x1F);
    return Pack565(r, g, bl);
}

template <int Mode, int SK, int DK>
[[gnu::always_inline]] inline uint16_t WritePixel(uint16_t col, uint16_t old, const DrawContext& c,
                                                  const BlendSetup& b) {
    if constexpr (Mode == MODE_COPY) {
        return col;
    } else if constexpr (Mode == MODE_TINT) {
        (void)c;
        return Pack565(b.sourceValue[0][col >> 11], b.sourceValue[1][(col >> 5) & 0x3F],
                       b.sourceValue[2][col & 0x1F]);
    } else {
        return BlendResolved<SK, DK>(col, old, b);
    }
}

// Walks the rectangle row by row, turning the texture position of each pixel into a texel number.
// SK and DK matter for MODE_BLEND alone, hence their defaults.
template <bool Tiled, int Mode, int Format, bool NoWrap, int SK = 0, int DK = 0>
void SpanBody(const DrawContext& c) {
    // With keying off, texels are compared with the value LoadPalette moves colours away from, so
    // the loop needs no separate test for the key being enabled.
    const uint16_t skip = c.keyEnable ? Colour24To16(c.key) : TRANSPARENT_NONE;
    // The masks and the shift hold only for sizes that are powers of two. A width of 64 gives mask
    // 63 and shift 6. Tiled textures also need a width of at least 8, or wShift - 3 would wrap.
    const uint32_t wMask = c.textureWidth - 1u, hMask = c.textureHeight - 1u;
    const uint32_t wShift = static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(c.textureWidth)));
    const uint32_t width = c.width, height = c.height;
    const uint32_t uStepX = c.uStepX, vStepX = c.vStepX;
    BlendSetup blend;
    if constexpr (Mode == MODE_BLEND) MakeBlendSetup(c, blend);
    if constexpr (Mode == MODE_TINT) MakeTintTable(c, blend);
    uint32_t rowU = c.startU, rowV = c.startV;
    uint16_t* row = c.destination;
    for (uint32_t r = 0; r < height; ++r) {
        uint32_t u = rowU, v = rowV;
        uint16_t* d = row;
        for (uint32_t k = 0; k < width; ++k, u += uStepX, v += vStepX) {
            // Positions carry 9 fraction bits: 0x300 is one and a half texels and selects texel 1.
            // Unsigned wraparound makes negative steps work, since adding 0xFFFFFE00 moves back by
            // one texel.
            uint32_t tx = u >> 9, ty = v >> 9;
            if constexpr (NoWrap) {
                // A position below zero has wrapped to a huge unsigned number, so one comparison
                // per axis catches both sides. The loop header still advances u and v after the
                // continue.
                if (tx > wMask || ty > hMask) continue;
            } else {
                tx &= wMask;
                ty &= hMask;
            }
            uint32_t n;
            if constexpr (Tiled) {
                // The map holds one 16-bit tile number per 8 by 8 block, row by row. With width
                // 64, texel (19, 10) lies in block (1 << 3) | 2 = 10, at byte 20 of the map. If
                // that entry is 5, n is 5 * 64 + 2 * 8 + 3 = 339.
                uint32_t tile = Load16(c.tileMap + (((ty >> 3) << (wShift - 3) | tx >> 3) << 1));
                n = tile * 64 + ((ty & 7) << 3) + (tx & 7);
            } else {
                n = ty << wShift | tx;
            }
            uint16_t col = FetchTexel<Format>(c, n);
            if constexpr (Mode == MODE_BLEND) {
                // The blend is dear enough that skipping keyed texels pays for the branch.
                if (col == skip) continue;
                d[k] = WritePixel<Mode, SK, DK>(col, d[k], c, blend);
            } else {
                // Copy and tint are cheap, so the result is always computed and then chosen; a
                // keyed pixel gets its old value written back.
                uint16_t old = d[k];
                uint16_t out = WritePixel<Mode, SK, DK>(col, old, c, blend);
                d[k] = col == skip ? old : out;
            }
        }
        // Rows step from the start of the previous row, not from where u and v ended, which is
        // what allows rotated and sheared drawing.
        rowU += c.uStepY;
        rowV += c.vStepY;
        row += c.stride;
    }
}

template <bool Tiled, int Format, bool NoWrap, int SK>
void BlendSpan(const DrawContext& c) {
    // The second of two steps that turn run-time factor kinds into template arguments: the
    // overload below fixes the source kind, this one the destination kind. A new FactorKind needs
    // a case in both, as there is no default.
    switch (KindOf(c.destinationSelector)) {
    case FACTOR_CONSTANT:
        return SpanBody<Tiled, MODE_BLEND, Format, NoWrap, SK, FACTOR_CONSTANT>(c);
    case FACTOR_SOURCE:
        return SpanBody<Tiled, MODE_BLEND, Format, NoWrap, SK, FACTOR_SOURCE>(c);
    case FACTOR_DESTINATION:
        return SpanBody<Tiled, MODE_BLEND, Format, NoWrap, SK, FACTOR_DESTINATION>(c);
    }
}

template <bool Tiled, int Format, bool NoWrap>
void BlendSpan(const DrawContext& c) {
    switch (KindOf(c.sourceSelector)) {
    case FACTOR_CONSTANT:
        return BlendSpan<Tiled, Format, NoWrap, FACTOR_CONSTANT>(c);
    case FACTOR_SOURCE:
        return BlendSpan<Tiled, Format, NoWrap, FACTOR_SOURCE>(c);
    case FACTOR_DESTINATION:
        return BlendSpan<Tiled, Format, NoWrap, FACTOR_DESTINATION>(c);
    }
}

template <bool Tiled, int Mode, int Format>
void Span(const DrawContext& c) {
    if constexpr (Mode == MODE_BLEND) {
        if (c.noWrap)
            BlendSpan<Tiled, Format, true>(c);
        else
            BlendSpan<Tiled, Format, false>(c);
    } else {
        // The blend factor arguments are left at their defaults here, which avoids building copies
        // of the loop that would differ in nothing.
        if (c.noWrap)
            SpanBody<Tiled, Mode, Format, true>(c);
        else
            SpanBody<Tiled, Mode, Format, false>(c);
    }
}

// Formats 2 and 3 share the direct 16-bit loop, so any 2-bit format value has an entry.
template <bool Tiled, int Mode>
constexpr SpanLoop FormatRow[4] = {Span<Tiled, Mode, 0>, Span<Tiled, Mode, 1>, Span<Tiled, Mode, 2>,
                                   Span<Tiled, Mode, 2>};

}  // namespace

// Indexed as [tiled][mode][texel format]. The middle rows stand in the order copy, blend, tint and
// must agree with the MODE_ values. Entries are written out singly because one array cannot
// initialise another.
const SpanLoop SpanLoopTable[2][3][4] = {
    {{FormatRow<false, MODE_COPY>[0], FormatRow<false, MODE_COPY>[1], FormatRow<false, MODE_COPY>[2],
      FormatRow<false, MODE_COPY>[3]},
     {FormatRow<false, MODE_BLEND>[0], FormatRow<false, MODE_BLEND>[1], FormatRow<false, MODE_BLEND>[2],
      FormatRow<false, MODE_BLEND>[3]},
     {FormatRow<false, MODE_TINT>[0], FormatRow<false, MODE_TINT>[1], FormatRow<false, MODE_TINT>[2],
      FormatRow<false, MODE_TINT>[3]}},
    {{FormatRow<true, MODE_COPY>[0], FormatRow<true, MODE_COPY>[1], FormatRow<true, MODE_COPY>[2],
      FormatRow<true, MODE_COPY>[3]},
     {FormatRow<true, MODE_BLEND>[0], FormatRow<true, MODE_BLEND>[1], FormatRow<true, MODE_BLEND>[2],
      FormatRow<true, MODE_BLEND>[3]},
     {FormatRow<true, MODE_TINT>[0], FormatRow<true, MODE_TINT>[1], FormatRow<true, MODE_TINT>[2],
      FormatRow<true, MODE_TINT>[3]}},
};

namespace {

// The source pixel is the same throughout, but each framebuffer pixel still has to be read, since
// the destination term depends on it.
template <int SK, int DK>
void FillBlend(const DrawContext& c, uint16_t fill) {
    BlendSetup blend;
    MakeBlendSetup(c, blend);
    uint16_t* row = c.destination;
    for (uint32_t r = 0; r < c.height; ++r, row += c.stride)
        for (uint32_t k = 0; k < c.width; ++k) row[k] = BlendResolved<SK, DK>(fill, row[k], blend);
}

template <int SK>
void FillBlend(const DrawContext& c, uint16_t fill) {
    switch (KindOf(c.destinationSelector)) {
    case FACTOR_CONSTANT:
        return FillBlend<SK, FACTOR_CONSTANT>(c, fill);
    case FACTOR_SOURCE:
        return FillBlend<SK, FACTOR_SOURCE>(c, fill);
    case FACTOR_DESTINATION:
        return FillBlend<SK, FACTOR_DESTINATION>(c, fill);
    }
}

}  // namespace

// A blended fill hands the blend the 16-bit fill colour as its source pixel (which the blend
// then scales by the same tint, as it does every source).
void FillRect(const DrawContext& c) {
    const uint16_t fill = Colour24To16(c.tint);
    // A zero selector means a plain fill. ExecuteCommand passes 0 whenever the command does not
    // ask for blending.
    if (c.sourceSelector != 0) {
        switch (KindOf(c.sourceSelector)) {
        case FACTOR_CONSTANT:
            return FillBlend<FACTOR_CONSTANT>(c, fill);
        case FACTOR_SOURCE:
            return FillBlend<FACTOR_SOURCE>(c, fill);
        case FACTOR_DESTINATION:
            return FillBlend<FACTOR_DESTINATION>(c, fill);
        }
    }
    uint16_t* row = c.destination;
    for (uint32_t r = 0; r < c.height; ++r, row += c.stride)
        for (uint32_t k = 0; k < c.width; ++k) row[k] = fill;
}

// Returns true only for the end command; skipped and empty draws return false like completed ones,
// so the caller carries on.
bool Blitter::ExecuteCommand(const DrawCommand& record, uint16_t* destination, const uint8_t* textureBase) {
    const uint16_t flags = record.Word(DrawCommand::FLAGS);
    if (flags & CMD_END) {
        // No palette index is negative, so this forces the next command that uses a palette to
        // convert it again, even if the index is unchanged.
        paletteCache.index = -1;
        return true;
    }

    DrawContext c;
    c.startU = 0, c.startV = 0;
    if (flags & CMD_UV_START)
        c.startU = record.Field21(DrawCommand::START_U), c.startV = record.Field21(DrawCommand::START_V);
    // The default walks one texel right per pixel and one down per row, 0x200 being 1.0 with 9
    // fraction bits. Start and steps belong to one command and are not kept in the state.
    c.uStepX = 0x200, c.vStepX = 0, c.uStepY = 0, c.vStepY = 0x200;
    if (flags & CMD_UV_STEPS) {
        c.uStepX = record.Field21(DrawCommand::U_STEP_X);
        c.vStepX = record.Field21(DrawCommand::V_STEP_X);
        c.uStepY = record.Field21(DrawCommand::U_STEP_Y);
        c.vStepY = record.Field21(DrawCommand::V_STEP_Y);
    }

    // A reference, so values set below last into later commands. They are updated even when this
    // command draws nothing.
    BlitterState& s = state;
    if (flags & CMD_SET_BLEND) {
        s.sourceConstant = record.Colour24(DrawCommand::SOURCE_BLEND);
        s.sourceSelector = record.Selector(DrawCommand::SOURCE_BLEND);
        s.destinationConstant = record.Colour24(DrawCommand::DESTINATION_BLEND);
        s.destinationSelector = record.Selector(DrawCommand::DESTINATION_BLEND);
    }
    if (flags & CMD_SET_TINT) s.tint = record.Colour24(DrawCommand::TINT);
    if (flags & CMD_SET_KEY) s.key = record.Colour24(DrawCommand::KEY);
    if (flags & CMD_SET_TEXTURE) {
        s.tileMapAddress = record.Word(DrawCommand::TILE_MAP);
        s.texelAddress = record.Word(DrawCommand::TEXELS);
        // Dropping 3 bits leaves an index in units of 1024 bytes: a word of 8 becomes index 1.
        s.paletteIndex = record.Word(DrawCommand::PALETTE) >> 3;
        const TextureShape shape = TextureShape::Of(record.Word(DrawCommand::FORMAT));
        s.textureWidth = shape.width;
        s.textureHeight = shape.height;
        s.texelFormat = shape.texelFormat;
        s.paletteBank = shape.paletteBank;
        s.tiled = shape.tiled;
    }

    // Must come after the key and texture updates, because LoadPalette reads both the key and the
    // palette index from the state.
    if ((flags & CMD_PALETTE) && static_cast<int32_t>(s.paletteIndex) != paletteCache.index)
        LoadPalette(textureBase);
    if (!(flags & CMD_DRAW)) return false;

    const uint32_t left = record.Left(), top = record.Top();
    const uint32_t right = record.Right(), bottom = record.Bottom();
    // Edges are inclusive, so equal left and right means one column. Reversed edges must leave
    // here, before the unsigned widths below would wrap.
    if (right < left || bottom < top) return false;

    c.destination = destination + top * FRAMEBUFFER_STRIDE + left;
    c.stride = FRAMEBUFFER_STRIDE;
    c.width = right - left + 1;
    c.height = bottom - top + 1;
    c.textureWidth = s.textureWidth;
    c.textureHeight = s.textureHeight;
    c.texels = textureBase + static_cast<uint32_t>(s.texelAddress) * 128;
    c.tileMap = textureBase + static_cast<uint32_t>(s.tileMapAddress) * 128;
    // Four-bit texels see a window of 16 colours: bank 3 starts at entry 48. The other formats
    // start at entry 0.
    c.palette = paletteCache.entries + (s.texelFormat == 0 ? s.paletteBank * 16 : 0);
    c.key = s.key;
    // Without the tint flag the colour is white, so an untinted plain fill comes out white
    // whatever tint is latched.
    c.tint = (flags & CMD_TINT) ? s.tint : 0xFFFFFF;
    c.noWrap = (flags & CMD_NOWRAP) ? 1 : 0;
    c.keyEnable = (flags & CMD_KEY) ? 1 : 0;
    c.sourceSelector = (flags & CMD_BLEND) ? s.sourceSelector : 0;
    c.sourceConstant = s.sourceConstant;
    c.destinationSelector = s.destinationSelector;
    c.destinationConstant = s.destinationConstant;
    // Counts the area of the rectangle, keyed and out-of-texture pixels included, widened first so
    // that the product is computed in 64 bits.
    pixelsDrawn += static_cast<uint64_t>(c.width) * c.height;

    if ((flags & CMD_TEXTURED) && (c.textureWidth == 0 || c.textureHeight == 0)) {
        // No texture latched yet (the state starts zeroed): there is nothing to sample.
        return false;
    }
    // Announced before any pixel changes. The span runs from the first pixel to the last, so the
    // final row adds its width and not a full stride: two rows of 10 cover stride + 10 pixels.
    if (pages) pages->Writing(c.destination, (size_t(c.height - 1) * c.stride + c.width) * sizeof(uint16_t));
    if (flags & CMD_TEXTURED) {
        // Blend is tested before tint because the blend already applies c.tint to its source.
        const int mode = (flags & CMD_BLEND) ? MODE_BLEND : (flags & CMD_TINT) ? MODE_TINT : MODE_COPY;
        if (kernels)
            DrawSpanVector(*kernels, c, s.tiled, mode, s.texelFormat);
        else
            SpanLoopTable[s.tiled][mode][s.texelFormat](c);
    } else if (kernels) {
        FillRectVector(*kernels, c);
    } else {
        FillRect(c);
    }
    return false;
}

void Blitter::SetVectorLevel(VectorLevel level) {
    // A request above what the processor supports is lowered to the detected level. The kernels
    // must be refreshed along with it, and a null result selects the scalar loops.
    vectorLevel = level < DetectedVectorLevel() ? level : DetectedVectorLevel();
    kernels = KernelsFor(vectorLevel);
}
