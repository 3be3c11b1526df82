#pragma once
#include <cstdint>

// The row kernels of the vector span loops: one table per instruction-set level, each built
// from the same templates (span_kernels_generic.h) in a file compiled for that level. The
// row loop in span_vector.cpp plans a draw and calls these once per row.

// One texture row as the fetches read it. A row is a run of 8-texel chunks: in the linear
// layout chunk j lies at texels + j * chunk bytes; in the tiled layout it is the row of tile
// map entry j at texels + entry * tile bytes.
struct TexelRow {
    const uint8_t* texels;   // linear: the row's first texel; tiled: texel data + (ty & 7) * 8 texels
    const uint8_t* tileMap;  // tiled: the tile map entries of this row of tiles
    const uint16_t* palette;
    uint32_t chunkMask;       // texture width / 8 - 1
    uint8_t paletteLow[16];   // 4-bit texels: low and high bytes of the 16 palette entries,
    uint8_t paletteHigh[16];  // the form a byte shuffle looks them up in
};

// Scaled rows through a row of colours: pixel k takes colour xs[k] of it. Every group of 8
// pixels whose colours lie within 8 consecutive ones (a window) takes them with one byte
// shuffle; the others one at a time. The same for every row of a draw, so made once.
struct GatherPlan {
    static constexpr uint16_t NO_WINDOW = 0xFFFF;
    uint16_t window[128];                  // by group: its window's first colour, or NO_WINDOW
    alignas(32) uint8_t shuffle[128][16];  // by group: for each pixel the bytes of its colour in the window
};

// How the colours of one row are written over the destination.
struct WriteParams {
    uint16_t skip;     // colours equal to it leave the destination as it is
    uint16_t tint[3];  // red, green, blue: the tint's bytes (tint and blend)
    // Blend: factors of constant selectors (inverted where the selector says so), and for a
    // factor taken from a pixel the xor and add that turn x into 256 - x (or leave it).
    uint16_t sourceFactor[3], destFactor[3];
    uint16_t sourceXor, sourceAdd, destXor, destAdd;
};

// Unit step (one texel per pixel): the colours of texels tx0, tx0 + 1, ... (wrapping at the
// texture width) for n pixels. Returns where pixel 0's colour is: in buffer, or in the
// texture itself when the texels are already colours in order. buffer holds
// SPAN_BUFFER_SIZE entries.
using FetchUnitRow = const uint16_t* (*)(const TexelRow& row, uint32_t tx0, uint32_t n, uint16_t* buffer);
// Any other step along the row: the colours of texel columns xs[0..n) into out.
using FetchScaledRow = void (*)(const TexelRow& row, const uint16_t* xs, uint32_t n, uint16_t* out);
using WriteRow = void (*)(const uint16_t* col, uint16_t* dst, uint32_t n, const WriteParams& p);
using FillRow = void (*)(uint16_t* dst, uint32_t n, uint16_t value);
// Colours of pixels 0..n-1 by the plan into out (whole groups: up to 7 entries past n). A
// window may reach up to 7 colours past the row's last one; those lanes are never picked.
using GatherRow = void (*)(const uint16_t* colours, const uint16_t* xs, const GatherPlan& plan, uint32_t n,
                           uint16_t* out);

// A row of up to 1024 pixels starts up to 7 texels into its first chunk, and fetches may
// convert up to four chunks at a time.
constexpr uint32_t SPAN_BUFFER_SIZE = 1024 + 8 + 32;

enum FactorKind : uint8_t { FACTOR_CONSTANT, FACTOR_SOURCE, FACTOR_DESTINATION };

struct SpanKernels {
    FetchUnitRow fetchUnit[2][3];      // [tiled][texel format 0-2]
    FetchScaledRow fetchScaled[2][3];  // [tiled][texel format 0-2]
    WriteRow copy;
    WriteRow tint;
    WriteRow blend[3][3];  // [source factor kind][destination factor kind]
    FillRow fill;
    GatherRow gather;  // nullptr for a level without a byte shuffle
};

#if defined(__x86_64__)
extern const SpanKernels SPAN_KERNELS_SSE2;
extern const SpanKernels SPAN_KERNELS_SSSE3;
extern const SpanKernels SPAN_KERNELS_AVX2;
#endif
