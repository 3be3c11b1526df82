#pragma once
#include <cstdint>

#include "core/state_pages.h"
#include "video/span_vector.h"

// The drawing engine of the video controller. The game queues 64-byte drawing records in a
// ring at the start of texture memory; each record latches parameters, loads a palette,
// fills a rectangle or draws a textured rectangle into a 512-pixel-wide RGB565 framebuffer.

// Flag bits of a record's first word. Either bit of CMD_END ends the list (0x0001 or 0x0080).
constexpr uint16_t CMD_END = 0x0081;
constexpr uint16_t CMD_BLEND = 0x0002;
constexpr uint16_t CMD_KEY = 0x0004;
constexpr uint16_t CMD_TEXTURED = 0x0008;
constexpr uint16_t CMD_TINT = 0x0010;
constexpr uint16_t CMD_NOWRAP = 0x0020;
constexpr uint16_t CMD_PALETTE = 0x0040;
constexpr uint16_t CMD_DRAW = 0x0100;
constexpr uint16_t CMD_UV_START = 0x0200;
constexpr uint16_t CMD_UV_STEPS = 0x0400;
constexpr uint16_t CMD_SET_BLEND = 0x0800;
constexpr uint16_t CMD_SET_TINT = 0x1000;
constexpr uint16_t CMD_SET_KEY = 0x2000;
constexpr uint16_t CMD_SET_TEXTURE = 0x4000;

// The skip value of the span loops while keying is off; palettes never hold it.
constexpr uint16_t TRANSPARENT_NONE = 0xECDA;

constexpr uint32_t FRAMEBUFFER_STRIDE = 512;  // pixels per framebuffer row
constexpr uint32_t COMMAND_RING_SIZE = 2048;  // records
constexpr uint32_t COMMAND_SIZE = 64;         // bytes

enum : uint8_t { MODE_COPY = 0, MODE_BLEND = 1, MODE_TINT = 2 };

// One drawing record as stored in texture memory: 32 little-endian halfwords, bytes
// 0x3A-0x3F unused. Offsets are in bytes.
struct DrawCommand {
    uint8_t bytes[COMMAND_SIZE];

    // Where the fields lie.
    enum : uint32_t {
        FLAGS = 0x00,
        LEFT = 0x02,    // bits 0-9
        TOP = 0x04,     // bits 0-8
        RIGHT = 0x06,   // bits 0-9, inclusive
        BOTTOM = 0x08,  // bits 0-8, inclusive
        START_U = 0x0A,
        START_V = 0x0E,
        U_STEP_X = 0x12,  // per pixel
        V_STEP_X = 0x16,
        U_STEP_Y = 0x1A,  // per row
        V_STEP_Y = 0x1E,
        SOURCE_BLEND = 0x22,  // constant colour, selector in bits 8-13 of its second word
        DESTINATION_BLEND = 0x26,
        TINT = 0x2A,
        KEY = 0x2E,
        TILE_MAP = 0x32,  // 128-byte units
        TEXELS = 0x34,    // 128-byte units
        PALETTE = 0x36,   // bits 3-15: the palette index
        FORMAT = 0x38,    // see TextureShape
    };

    uint16_t Word(uint32_t offset) const {
        return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
    }
    // A 21-bit field: low halfword at offset, bits 16-20 in the low bits of the next one.
    uint32_t Field21(uint32_t offset) const {
        return Word(offset) | (static_cast<uint32_t>(Word(offset + 2)) & 0x1F) << 16;
    }
    // A 24-bit colour: green-blue halfword at offset, red in the low byte of the next one.
    uint32_t Colour24(uint32_t offset) const {
        return Word(offset) | (static_cast<uint32_t>(Word(offset + 2)) & 0xFF) << 16;
    }
    // A blend selector: bits 8-13 of the word after the constant colour at offset.
    uint8_t Selector(uint32_t offset) const { return static_cast<uint8_t>((Word(offset + 2) >> 8) & 0x3F); }
    uint32_t Left() const { return Word(LEFT) & 0x3FF; }
    uint32_t Top() const { return Word(TOP) & 0x1FF; }
    uint32_t Right() const { return Word(RIGHT) & 0x3FF; }
    uint32_t Bottom() const { return Word(BOTTOM) & 0x1FF; }
};
static_assert(sizeof(DrawCommand) == 64);

// A texture as a record's format word gives it: bits 0-2 and 3-5 the width and height
// exponents (8 << n texels), bits 6-7 the texel format (0 4-bit palette index, 1 8-bit, 2 and
// 3 16-bit RGB565), bits 8-11 the palette bank of 4-bit texels, bit 12 the tiled layout.
struct TextureShape {
    uint16_t width;
    uint16_t height;
    uint8_t texelFormat;
    uint8_t paletteBank;
    uint8_t tiled;

    static constexpr TextureShape Of(uint16_t format) {
        return {static_cast<uint16_t>(8u << (format & 7)), static_cast<uint16_t>(8u << ((format >> 3) & 7)),
                static_cast<uint8_t>((format >> 6) & 3), static_cast<uint8_t>((format >> 8) & 0xF),
                static_cast<uint8_t>((format >> 12) & 1)};
    }
};

// Parameters latched by the records, one set for the board; zero when the board is made and
// kept across Reset and state loads.
struct BlitterState {
    uint8_t sourceSelector = 0;
    uint32_t sourceConstant = 0;
    uint8_t destinationSelector = 0;
    uint32_t destinationConstant = 0;
    uint32_t tint = 0;
    uint32_t key = 0;
    uint16_t tileMapAddress = 0;  // 128-byte units
    uint16_t texelAddress = 0;    // 128-byte units
    uint16_t paletteIndex = 0;    // 1 KB units
    uint16_t textureWidth = 0;
    uint16_t textureHeight = 0;
    uint8_t texelFormat = 0;
    uint8_t paletteBank = 0;
    uint8_t tiled = 0;
};

// The last palette converted to RGB565; index -1 means none.
struct PaletteCache {
    uint16_t entries[256] = {};
    int32_t index = -1;
};

// Everything one drawing command needs, built by ExecuteCommand.
struct DrawContext {
    uint16_t* destination;  // pixel (left, top)
    uint32_t stride;        // pixels, always 512
    uint32_t width;
    uint32_t height;
    uint32_t startU, startV;
    uint32_t uStepX, vStepX;  // per pixel
    uint32_t uStepY, vStepY;  // per row
    uint16_t textureWidth, textureHeight;
    const uint8_t* texels;
    const uint8_t* tileMap;  // little-endian 16-bit entries
    const uint16_t* palette;
    uint32_t key;
    uint32_t tint;  // 0xFFFFFF without CMD_TINT
    uint8_t noWrap;
    uint8_t keyEnable;
    uint8_t sourceSelector;  // 0 unless CMD_BLEND
    uint32_t sourceConstant;
    uint8_t destinationSelector;
    uint32_t destinationConstant;
};

using SpanLoop = void (*)(const DrawContext& context);

// [tiled][mode][texel format]; format 3 holds the 16-bit loops.
extern const SpanLoop SpanLoopTable[2][3][4];

// The drawing engine of one board: its latched parameters and palette cache.
class Blitter {
public:
    BlitterState state;
    PaletteCache paletteCache;
    uint64_t pixelsDrawn = 0;  // by every fill and textured draw so far
    // The machine's pages, told of each draw's rows before they are written; null: none.
    StatePages* pages = nullptr;

    // Executes one record drawing into destination (first pixel of a framebuffer); true
    // exactly for an end-of-list record.
    bool ExecuteCommand(const DrawCommand& record, uint16_t* destination, const uint8_t* textureBase);

    // The vector kernels the draws use: the processor's best level unless a test or a
    // benchmark picks a lower one (above the processor's best it gets the best; NONE leaves
    // every draw to the scalar loops).
    void SetVectorLevel(VectorLevel level);
    VectorLevel GetVectorLevel() const { return vectorLevel; }

private:
    void LoadPalette(const uint8_t* textureBase);

    VectorLevel vectorLevel = DetectedVectorLevel();
    const SpanKernels* kernels = KernelsFor(vectorLevel);
};

void FillRect(const DrawContext& context);

inline uint16_t Colour24To16(uint32_t c) {
    return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}
inline uint32_t Red8(uint32_t p) { return (p >> 8) & 0xF8; }
inline uint32_t Green8(uint32_t p) { return (p >> 3) & 0xFC; }
inline uint32_t Blue8(uint32_t p) { return (p & 0x1F) << 3; }
inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

inline uint16_t TintPixel(uint16_t col, uint32_t tint) {
    return Pack565((Red8(col) * ((tint >> 16) & 0xFF)) >> 8, (Green8(col) * ((tint >> 8) & 0xFF)) >> 8,
                   (Blue8(col) * (tint & 0xFF)) >> 8);
}

// How a blend selector's factor is found: a per-command constant (2 the source constant, 8
// the destination constant, anything but 4 and 16 zero), or the source (4) or destination
// (16) pixel itself.
inline FactorKind KindOf(uint8_t selector) {
    switch (selector & 0x1F) {
    case 4:
        return FACTOR_SOURCE;
    case 16:
        return FACTOR_DESTINATION;
    default:
        return FACTOR_CONSTANT;
    }
}

// The factor of a constant selector for one channel (0 red, 1 green, 2 blue), inverted when
// bit 5 says so.
inline uint32_t ConstantFactor(uint8_t selector, const DrawContext& c, int channel) {
    const uint32_t which = selector & 0x1F;
    const uint32_t v = which == 2 ? c.sourceConstant : which == 8 ? c.destinationConstant : 0;
    const uint32_t f = (v >> (16 - 8 * channel)) & 0xFF;
    return (selector & 0x20) ? 256 - f : f;
}

namespace blitter_detail {

// One factor triple of the blend by selector: 2 source constant, 4 source, 8 destination
// constant, 16 destination, anything else zero; bit 5 turns f into 256 - f.
inline void BlendFactors(uint8_t selector, const DrawContext& c, uint32_t sr, uint32_t sg, uint32_t sb,
                         uint32_t dr, uint32_t dg, uint32_t db, uint32_t& fr, uint32_t& fg, uint32_t& fb) {
    switch (selector & 0x1F) {
    case 2:
        fr = (c.sourceConstant >> 16) & 0xFF, fg = (c.sourceConstant >> 8) & 0xFF,
        fb = c.sourceConstant & 0xFF;
        break;
    case 4:
        fr = sr, fg = sg, fb = sb;
        break;
    case 8:
        fr = (c.destinationConstant >> 16) & 0xFF, fg = (c.destinationConstant >> 8) & 0xFF,
        fb = c.destinationConstant & 0xFF;
        break;
    case 16:
        fr = dr, fg = dg, fb = db;
        break;
    default:
        fr = fg = fb = 0;
        break;
    }
    if (selector & 0x20) fr = 256 - fr, fg = 256 - fg, fb = 256 - fb;
}

}  // namespace blitter_detail

// The source is scaled by the context's tint, then source * factors + destination * factors,
// each channel saturated at 255.
inline uint16_t BlendPixel(uint16_t col, uint16_t dst, const DrawContext& c) {
    uint32_t sr = (Red8(col) * ((c.tint >> 16) & 0xFF)) >> 8;
    uint32_t sg = (Green8(col) * ((c.tint >> 8) & 0xFF)) >> 8;
    uint32_t sb = (Blue8(col) * (c.tint & 0xFF)) >> 8;
    uint32_t dr = Red8(dst), dg = Green8(dst), db = Blue8(dst);
    uint32_t fr, fg, fb, gr, gg, gb;
    blitter_detail::BlendFactors(c.sourceSelector, c, sr, sg, sb, dr, dg, db, fr, fg, fb);
    blitter_detail::BlendFactors(c.destinationSelector, c, sr, sg, sb, dr, dg, db, gr, gg, gb);
    uint32_t r = (sr * fr + dr * gr) >> 8;
    uint32_t g = (sg * fg + dg * gg) >> 8;
    uint32_t b = (sb * fb + db * gb) >> 8;
    r = r > 255 ? 255 : r;
    g = g > 255 ? 255 : g;
    b = b > 255 ? 255 : b;
    return Pack565(r, g, b);
}
