#pragma once
#include <cstdint>

// The kernels of the vector span loops: one table per instruction-set level, each built from
// the same templates (span_kernels_generic.h) in a file compiled for that level. The code in
// span_vector.cpp turns a draw into a SpanPlan and runs it with one call.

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

// How the colours of a row are written over the destination.
struct WriteParams {
    uint16_t skip;     // colours equal to it leave the destination as it is
    uint16_t tint[3];  // red, green, blue: the tint's bytes (tint and blend)
    // Blend: factors of constant selectors (inverted where the selector says so), and for a
    // factor taken from a pixel the xor and add that turn x into 256 - x (or leave it).
    uint16_t sourceFactor[3], destFactor[3];
    uint16_t sourceXor, sourceAdd, destXor, destAdd;
};

// Unit step (one texel per pixel): the colours of texels tx0, tx0 + 1, ... (wrapping at the
// texture width) for n pixels, in buffer (of SPAN_BUFFER_SIZE entries) from the returned
// pointer on.
using FetchUnitRow = const uint16_t* (*)(const TexelRow& row, uint32_t tx0, uint32_t n, uint16_t* buffer);
// Any other step along the row: the colours of texel columns xs[0..n) into out.
using FetchScaledRow = void (*)(const TexelRow& row, const uint16_t* xs, uint32_t n, uint16_t* out);
// A draw whose steps rotate or shear: pixel k of a row that starts at (u, v) takes texel
// ((u + k * uStep) >> 9, (v + k * vStep) >> 9), wrapped at the texture's sides, or with no-wrap
// none when outside them (its colour is then `outside`, the write's skip value, which leaves
// the destination as it is).
struct RotatedTexture {
    const uint8_t* texels;
    const uint8_t* tileMap;     // little-endian 16-bit entries
    const uint16_t* palette;    // 4-bit texels: their bank's 16 entries
    const uint32_t* palette32;  // 8-bit texels: the 256 entries widened, for gathers
    uint32_t uStep, vStep;      // per pixel
    uint32_t wMask, hMask, wShift;
    uint16_t outside;
    uint32_t uLanes[8], vLanes[8];  // k * uStep and k * vStep for k = 0..7
};
// The colours of n pixels of a row into out (of SPAN_BUFFER_SIZE entries; whole vectors may be
// written past n).
using FetchRotatedRow = void (*)(const RotatedTexture& t, uint32_t u, uint32_t v, uint32_t n, uint16_t* out);
using FillRows = void (*)(uint16_t* dst, uint32_t stride, uint32_t width, uint32_t height, uint16_t value);
// The palette conversion: 256 32-bit entries at source to RGB565. Entries that convert to
// the key's colour without being the key, or to the keying-off value, move by one blue step.
struct PaletteKey {
    uint32_t key;        // as latched
    uint16_t keyColour;  // the key in RGB565
    uint16_t keyingOff;  // the skip value while keying is off
};
using ConvertPaletteFn = void (*)(const uint8_t* source, const PaletteKey& key, uint16_t* out);

// A row of up to 1024 pixels starts up to 7 texels into its first chunk, and fetches may
// convert up to four chunks at a time.
constexpr uint32_t SPAN_BUFFER_SIZE = 1024 + 8 + 32;

// How a row's colours are found.
enum SpanColumns : uint8_t {
    COLUMNS_UNIT,      // the colours of columns first..first + count - 1 (count = width)
    COLUMNS_GATHER,    // the same, then gathered by the gather plan
    COLUMNS_SCALED,    // fetchScaled of the columns xs
    COLUMNS_CONSTANT,  // the same colours for every row (a blended fill)
    COLUMNS_ROTATED,   // fetchRotated of each row from (startU + r * uStepY, startV + r * vStepY)
};

// One draw, planned: rows r = 0..height-1 write width pixels at destination + r * stride from
// texel row ((startV + r * vStepY) >> 9) & hMask (rotated: along their own line through the
// texture). Rows that land on the texel row of the row before reuse its colours.
struct SpanPlan {
    uint16_t* destination;
    uint32_t stride, width, height;
    uint32_t startV, vStepY, hMask;
    uint32_t startU, uStepY;  // rotated
    bool tiled;
    const uint8_t* texels;
    const uint8_t* tileMap;
    uint32_t rowBytes;         // linear: texel bytes of a texture row
    uint32_t tileRowBytes;     // tiled: texel bytes of one row of a tile
    uint32_t tileMapRowBytes;  // tiled: bytes of one row of tile map entries
    TexelRow row;              // palette and width; texels and tile map are set per row

    SpanColumns columns;
    // Unit and gather: columns first.. (count of them, not wrapping when direct), from
    // fetchUnit or, when direct, straight from a linear row of 16-bit texels.
    uint32_t first, count;
    bool direct;
    FetchUnitRow fetchUnit;
    FetchScaledRow fetchScaled;
    const uint16_t* xs;  // scaled: texel columns; gather: their offsets from first
    const GatherPlan* gatherPlan;
    FetchRotatedRow fetchRotated;
    const RotatedTexture* rotated;
    const uint16_t* colours;  // constant
    uint16_t* buffer;         // scratch of SPAN_BUFFER_SIZE entries each
    uint16_t* colourBuffer;

    WriteParams params;
};

using DrawRows = void (*)(const SpanPlan& plan);

enum FactorKind : uint8_t { FACTOR_CONSTANT, FACTOR_SOURCE, FACTOR_DESTINATION };

// Index of a write in SpanKernels::draw.
enum : uint8_t {
    WRITE_COPY = 0,
    WRITE_TINT = 1,
    WRITE_BLEND = 2
};  // blend: + 3 * source kind + destination kind
constexpr uint32_t WRITE_KINDS = 2 + 9;

struct SpanKernels {
    FetchUnitRow fetchUnit[2][3];           // [tiled][texel format 0-2]
    FetchScaledRow fetchScaled[2][3];       // [tiled][texel format 0-2]
    FetchRotatedRow fetchRotated[2][2][3];  // [no-wrap][tiled][texel format 0-2]
    bool gathers;                           // COLUMNS_GATHER works: the level has a byte shuffle
    DrawRows draw[WRITE_KINDS];
    FillRows fill;
    ConvertPaletteFn convertPalette;
};

#if defined(__x86_64__)
extern const SpanKernels SPAN_KERNELS_SSE2;
extern const SpanKernels SPAN_KERNELS_SSSE3;
extern const SpanKernels SPAN_KERNELS_AVX2;
#endif
