#include "video/blitter.h"

#include <bit>
#include <cstring>

BlitterState blitterState;
PaletteCache paletteCache;

namespace {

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

// Converts the latched palette; colours that only resemble the key, and the value that
// stands for "keying off", are moved by one step of blue so they stay visible.
void LoadPalette(const uint8_t* textureBase) {
    const uint8_t* source = textureBase + static_cast<uint32_t>(blitterState.paletteIndex) * 1024;
    const uint32_t key = blitterState.key;
    const uint16_t key16 = Colour24To16(key);
    for (int i = 0; i < 256; ++i) {
        uint32_t entry = Load32(source + i * 4);
        uint16_t p = Colour24To16(entry);
        if ((p == key16 && entry != key) || p == TRANSPARENT_NONE) p = (p & 0x1F) == 31 ? p - 1 : p + 1;
        paletteCache.entries[i] = p;
    }
    paletteCache.index = blitterState.paletteIndex;
}

// The colour of texel n of the texture. Every address these reach lies inside texture
// memory plus TEXTURE_MEMORY_SLACK, so no bounds check is needed here.
template <int Format>
inline uint16_t FetchTexel(const DrawContext& c, uint32_t n) {
    if constexpr (Format == 0) {
        uint32_t byte = c.texels[n >> 1];
        return c.palette[(byte >> ((~n & 1) << 2)) & 0xF];  // even texels in the high nibble
    } else if constexpr (Format == 1) {
        return c.palette[c.texels[n]];
    } else {
        return Load16(c.texels + n * 2);
    }
}

template <int Mode>
inline uint16_t WritePixel(uint16_t col, uint16_t old, const DrawContext& c) {
    if constexpr (Mode == MODE_COPY) {
        return col;
    } else if constexpr (Mode == MODE_TINT) {
        return TintPixel(col, c.tint);
    } else {
        return BlendPixel(col, old, c);
    }
}

template <bool Tiled, int Mode, int Format, bool NoWrap>
void SpanBody(const DrawContext& c) {
    const uint16_t skip = c.keyEnable ? Colour24To16(c.key) : TRANSPARENT_NONE;
    const uint32_t wMask = c.textureWidth - 1u, hMask = c.textureHeight - 1u;
    const uint32_t wShift = static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(c.textureWidth)));
    const uint32_t width = c.width, height = c.height;
    const uint32_t uStepX = c.uStepX, vStepX = c.vStepX;
    uint32_t rowU = c.startU, rowV = c.startV;
    uint16_t* row = c.destination;
    for (uint32_t r = 0; r < height; ++r) {
        uint32_t u = rowU, v = rowV;
        uint16_t* d = row;
        for (uint32_t k = 0; k < width; ++k, u += uStepX, v += vStepX) {
            uint32_t tx = u >> 9, ty = v >> 9;
            if constexpr (NoWrap) {
                if (tx > wMask || ty > hMask) continue;
            } else {
                tx &= wMask;
                ty &= hMask;
            }
            uint32_t n;
            if constexpr (Tiled) {
                uint32_t tile = Load16(c.tileMap + (((ty >> 3) << (wShift - 3) | tx >> 3) << 1));
                n = tile * 64 + ((ty & 7) << 3) + (tx & 7);
            } else {
                n = ty << wShift | tx;
            }
            uint16_t col = FetchTexel<Format>(c, n);
            uint16_t old = d[k];
            uint16_t out = WritePixel<Mode>(col, old, c);
            d[k] = col == skip ? old : out;
        }
        rowU += c.uStepY;
        rowV += c.vStepY;
        row += c.stride;
    }
}

template <bool Tiled, int Mode, int Format>
void Span(const DrawContext& c) {
    if (c.noWrap)
        SpanBody<Tiled, Mode, Format, true>(c);
    else
        SpanBody<Tiled, Mode, Format, false>(c);
}

template <bool Tiled, int Mode>
constexpr SpanLoop FormatRow[4] = {Span<Tiled, Mode, 0>, Span<Tiled, Mode, 1>, Span<Tiled, Mode, 2>,
                                   Span<Tiled, Mode, 2>};

}  // namespace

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

// A blended fill hands BlendPixel the 16-bit fill colour as its source pixel (which
// BlendPixel then scales by the same tint, as it does every source).
void FillRect(const DrawContext& c) {
    const uint16_t fill = Colour24To16(c.tint);
    uint16_t* row = c.destination;
    for (uint32_t r = 0; r < c.height; ++r, row += c.stride) {
        if (c.sourceSelector != 0) {
            for (uint32_t k = 0; k < c.width; ++k) row[k] = BlendPixel(fill, row[k], c);
        } else {
            for (uint32_t k = 0; k < c.width; ++k) row[k] = fill;
        }
    }
}

bool ExecuteCommand(const DrawCommand& record, uint16_t* destination, const uint8_t* textureBase) {
    const uint16_t flags = record.Word(0x00);
    if (flags & CMD_END) {
        paletteCache.index = -1;
        return true;
    }

    DrawContext c;
    c.startU = 0, c.startV = 0;
    if (flags & CMD_UV_START) c.startU = record.Field21(0x0A), c.startV = record.Field21(0x0E);
    c.uStepX = 0x200, c.vStepX = 0, c.uStepY = 0, c.vStepY = 0x200;
    if (flags & CMD_UV_STEPS) {
        c.uStepX = record.Field21(0x12);
        c.vStepX = record.Field21(0x16);
        c.uStepY = record.Field21(0x1A);
        c.vStepY = record.Field21(0x1E);
    }

    BlitterState& s = blitterState;
    if (flags & CMD_SET_BLEND) {
        s.sourceConstant = record.Colour24(0x22);
        s.sourceSelector = (record.Word(0x24) >> 8) & 0x3F;
        s.destinationConstant = record.Colour24(0x26);
        s.destinationSelector = (record.Word(0x28) >> 8) & 0x3F;
    }
    if (flags & CMD_SET_TINT) s.tint = record.Colour24(0x2A);
    if (flags & CMD_SET_KEY) s.key = record.Colour24(0x2E);
    if (flags & CMD_SET_TEXTURE) {
        s.tileMapAddress = record.Word(0x32);
        s.texelAddress = record.Word(0x34);
        s.paletteIndex = record.Word(0x36) >> 3;
        const uint16_t format = record.Word(0x38);
        s.textureWidth = static_cast<uint16_t>(8u << (format & 7));
        s.textureHeight = static_cast<uint16_t>(8u << ((format >> 3) & 7));
        s.texelFormat = (format >> 6) & 3;
        s.paletteBank = (format >> 8) & 0xF;
        s.tiled = (format >> 12) & 1;
    }

    if ((flags & CMD_PALETTE) && static_cast<int32_t>(s.paletteIndex) != paletteCache.index)
        LoadPalette(textureBase);
    if (!(flags & CMD_DRAW)) return false;

    const uint32_t left = record.Word(0x02) & 0x3FF, top = record.Word(0x04) & 0x1FF;
    const uint32_t right = record.Word(0x06) & 0x3FF, bottom = record.Word(0x08) & 0x1FF;
    if (right < left || bottom < top) return false;

    c.destination = destination + top * FRAMEBUFFER_STRIDE + left;
    c.stride = FRAMEBUFFER_STRIDE;
    c.width = right - left + 1;
    c.height = bottom - top + 1;
    c.textureWidth = s.textureWidth;
    c.textureHeight = s.textureHeight;
    c.texels = textureBase + static_cast<uint32_t>(s.texelAddress) * 128;
    c.tileMap = textureBase + static_cast<uint32_t>(s.tileMapAddress) * 128;
    c.palette = paletteCache.entries + (s.texelFormat == 0 ? s.paletteBank * 16 : 0);
    c.key = s.key;
    c.tint = (flags & CMD_TINT) ? s.tint : 0xFFFFFF;
    c.noWrap = (flags & CMD_NOWRAP) ? 1 : 0;
    c.keyEnable = (flags & CMD_KEY) ? 1 : 0;
    c.sourceSelector = (flags & CMD_BLEND) ? s.sourceSelector : 0;
    c.sourceConstant = s.sourceConstant;
    c.destinationSelector = s.destinationSelector;
    c.destinationConstant = s.destinationConstant;

    if (flags & CMD_TEXTURED) {
        // No texture latched yet (the state starts zeroed): there is nothing to sample.
        if (c.textureWidth == 0 || c.textureHeight == 0) return false;
        const int mode = (flags & CMD_BLEND) ? MODE_BLEND : (flags & CMD_TINT) ? MODE_TINT : MODE_COPY;
        SpanLoopTable[s.tiled][mode][s.texelFormat](c);
    } else {
        FillRect(c);
    }
    return false;
}
