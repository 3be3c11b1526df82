#include "video/span_vector.h"

#include <bit>

#include "video/blitter.h"

VectorLevel DetectedVectorLevel() {
    static const VectorLevel level = [] {
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return VectorLevel::AVX2;
        if (__builtin_cpu_supports("ssse3")) return VectorLevel::SSSE3;
        return VectorLevel::SSE2;
#else
        return VectorLevel::NONE;
#endif
    }();
    return level;
}

const char* VectorLevelName(VectorLevel level) {
    switch (level) {
    case VectorLevel::SSE2:
        return "SSE2";
    case VectorLevel::SSSE3:
        return "SSSE3";
    case VectorLevel::AVX2:
        return "AVX2";
    default:
        return "none";
    }
}

const SpanKernels* KernelsFor(VectorLevel level) {
    if (level > DetectedVectorLevel()) return nullptr;
#if defined(__x86_64__)
    switch (level) {
    case VectorLevel::SSE2:
        return &SPAN_KERNELS_SSE2;
    case VectorLevel::SSSE3:
        return &SPAN_KERNELS_SSSE3;
    case VectorLevel::AVX2:
        return &SPAN_KERNELS_AVX2;
    default:
        break;
    }
#endif
    return nullptr;
}

namespace {

// With no-wrap, texel coordinates only grow along a row and down the rows (steps are unsigned
// and never overflow 32 bits within 1024 pixels), so the drawn pixels of every row are a
// prefix of it, and the drawn rows a prefix of the rows: the count of leading steps with
// (start + k * step) >> 9 below size.
uint32_t InsidePrefix(uint32_t start, uint32_t step, uint32_t size, uint32_t count) {
    const uint32_t limit = size << 9;
    if (start >= limit) return 0;
    if (step == 0) return count;
    const uint32_t inside = (limit - start + step - 1) / step;
    return inside < count ? inside : count;
}

WriteParams MakeWriteParams(const DrawContext& c, uint16_t skip) {
    WriteParams p;
    p.skip = skip;
    const uint8_t ss = c.sourceSelector, ds = c.destinationSelector;
    for (int ch = 0; ch < 3; ++ch) {
        p.tint[ch] = static_cast<uint16_t>((c.tint >> (16 - 8 * ch)) & 0xFF);
        p.sourceFactor[ch] = static_cast<uint16_t>(ConstantFactor(ss, c, ch));
        p.destFactor[ch] = static_cast<uint16_t>(ConstantFactor(ds, c, ch));
    }
    p.sourceXor = (ss & 0x20) ? 0xFFFF : 0, p.sourceAdd = (ss & 0x20) ? 257 : 0;
    p.destXor = (ds & 0x20) ? 0xFFFF : 0, p.destAdd = (ds & 0x20) ? 257 : 0;
    return p;
}

// Plans a scaled row as a unit-step fetch of the texel columns it touches (first to
// first + count - 1) followed by a gather; xs become relative to first. Worth it when most
// groups have a window and the columns touched are not many more than the pixels; false
// (xs untouched) otherwise.
bool PlanGather(uint16_t* xs, uint32_t n, GatherPlan& plan, uint32_t& first, uint32_t& count) {
    uint32_t lo = 0xFFFF, hi = 0;
    for (uint32_t k = 0; k < n; ++k) {
        lo = xs[k] < lo ? xs[k] : lo;
        hi = xs[k] > hi ? xs[k] : hi;
    }
    if (hi - lo + 1 > 2 * n + 16) return false;
    const uint32_t groups = (n + 7) / 8;
    uint32_t windowed = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t k0 = g * 8, k1 = k0 + 8 < n ? k0 + 8 : n;
        uint32_t mn = 0xFFFF, mx = 0;
        for (uint32_t k = k0; k < k1; ++k) {
            mn = xs[k] < mn ? xs[k] : mn;
            mx = xs[k] > mx ? xs[k] : mx;
        }
        if (mx - mn >= 8) {
            plan.window[g] = GatherPlan::NO_WINDOW;
            continue;
        }
        ++windowed;
        plan.window[g] = static_cast<uint16_t>(mn - lo);
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t at = k0 + j < n ? xs[k0 + j] - mn : 0;
            plan.shuffle[g][2 * j] = static_cast<uint8_t>(2 * at);
            plan.shuffle[g][2 * j + 1] = static_cast<uint8_t>(2 * at + 1);
        }
    }
    if (windowed * 4 < groups * 3) return false;
    for (uint32_t k = 0; k < n; ++k) xs[k] = static_cast<uint16_t>(xs[k] - lo);
    first = lo, count = hi - lo + 1;
    return true;
}

// The index of the draw kernel of a blend by its selectors.
uint32_t BlendWrite(const DrawContext& c) {
    return WRITE_BLEND + 3 * KindOf(c.sourceSelector) + KindOf(c.destinationSelector);
}

// The index of the draw kernel of a draw's mode.
uint32_t WriteOf(const DrawContext& c, int mode) {
    return mode == MODE_COPY   ? uint32_t{WRITE_COPY}
           : mode == MODE_TINT ? uint32_t{WRITE_TINT}
                               : BlendWrite(c);
}

// A rotated or sheared draw: every row walks its own line through the texture, fetched whole.
void DrawRotated(const SpanKernels& kernels, const DrawContext& c, bool tiled, int mode, int format) {
    const uint16_t skip = c.keyEnable ? Colour24To16(c.key) : TRANSPARENT_NONE;
    alignas(32) uint32_t palette32[256];
    if (format == 1)
        for (int i = 0; i < 256; ++i) palette32[i] = c.palette[i];
    RotatedTexture texture = {
        c.texels,
        c.tileMap,
        c.palette,
        palette32,
        c.uStepX,
        c.vStepX,
        c.textureWidth - 1u,
        c.textureHeight - 1u,
        static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(c.textureWidth))),
        skip,
        {},
        {},
    };
    for (uint32_t k = 0; k < 8; ++k) texture.uLanes[k] = k * c.uStepX, texture.vLanes[k] = k * c.vStepX;
    alignas(32) uint16_t buffer[SPAN_BUFFER_SIZE];
    SpanPlan plan{};
    plan.destination = c.destination;
    plan.stride = c.stride, plan.width = c.width, plan.height = c.height;
    plan.startU = c.startU, plan.uStepY = c.uStepY;
    plan.startV = c.startV, plan.vStepY = c.vStepY;
    plan.columns = COLUMNS_ROTATED;
    plan.fetchRotated = kernels.fetchRotated[c.noWrap ? 1 : 0][tiled][format];
    plan.rotated = &texture;
    plan.buffer = buffer;
    plan.params = MakeWriteParams(c, skip);
    kernels.draw[WriteOf(c, mode)](plan);
}

}  // namespace

// Plans the draw for the level's kernels: the texel rows, how each row's colours are found
// (the same texel columns in every row, since u does not move down the rows), the write.
void DrawSpanVector(const SpanKernels& kernels, const DrawContext& c, bool tiled, int mode, int format) {
    if (format == 3) format = 2;
    if (c.vStepX != 0 || c.uStepY != 0) return DrawRotated(kernels, c, tiled, mode, format);
    const uint32_t texWidth = c.textureWidth, texHeight = c.textureHeight;
    const uint32_t wMask = texWidth - 1;
    SpanPlan plan;
    plan.width = c.width, plan.height = c.height;
    if (c.noWrap) {
        plan.width = InsidePrefix(c.startU, c.uStepX, texWidth, plan.width);
        plan.height = InsidePrefix(c.startV, c.vStepY, texHeight, plan.height);
    }
    if (plan.width == 0 || plan.height == 0) return;
    plan.destination = c.destination;
    plan.stride = c.stride;
    plan.startV = c.startV, plan.vStepY = c.vStepY, plan.hMask = texHeight - 1u;
    plan.tiled = tiled;
    plan.texels = c.texels;
    plan.tileMap = c.tileMap;
    plan.rowBytes = format == 0 ? texWidth / 2 : texWidth * format;
    plan.tileRowBytes = format == 0 ? 4 : 8 * format;
    plan.tileMapRowBytes = texWidth / 8 * 2;
    plan.row.texels = nullptr;
    plan.row.tileMap = nullptr;
    plan.row.palette = c.palette;
    plan.row.chunkMask = texWidth / 8 - 1;
    if (format == 0) {
        for (int i = 0; i < 16; ++i) {
            plan.row.paletteLow[i] = static_cast<uint8_t>(c.palette[i]);
            plan.row.paletteHigh[i] = static_cast<uint8_t>(c.palette[i] >> 8);
        }
    }

    plan.fetchUnit = kernels.fetchUnit[tiled][format];
    plan.fetchScaled = kernels.fetchScaled[tiled][format];
    alignas(32) uint16_t xs[1024];
    alignas(32) GatherPlan gatherPlan;
    plan.xs = xs;
    plan.gatherPlan = &gatherPlan;
    plan.colours = nullptr;
    alignas(32) uint16_t buffer[SPAN_BUFFER_SIZE];
    alignas(32) uint16_t colours[SPAN_BUFFER_SIZE];
    plan.buffer = buffer;
    plan.colourBuffer = colours;
    plan.first = plan.count = 0;
    if (c.uStepX == 0x200) {
        plan.columns = COLUMNS_UNIT;
        plan.first = (c.startU >> 9) & wMask;
        plan.count = plan.width;
    } else {
        uint32_t u = c.startU;
        for (uint32_t k = 0; k < plan.width; ++k, u += c.uStepX)
            xs[k] = static_cast<uint16_t>((u >> 9) & wMask);
        const bool gathered =
            kernels.gathers && PlanGather(xs, plan.width, gatherPlan, plan.first, plan.count);
        plan.columns = gathered ? COLUMNS_GATHER : COLUMNS_SCALED;
    }
    // Linear 16-bit texels are their colours: read in place where the columns do not wrap.
    plan.direct =
        !tiled && format == 2 && plan.columns != COLUMNS_SCALED && plan.first + plan.count <= texWidth;

    plan.params = MakeWriteParams(c, c.keyEnable ? Colour24To16(c.key) : TRANSPARENT_NONE);
    kernels.draw[WriteOf(c, mode)](plan);
}

// A blended fill blends the fill colour as every pixel's source, with a skip value it never
// equals.
void FillRectVector(const SpanKernels& kernels, const DrawContext& c) {
    const uint16_t fill = Colour24To16(c.tint);
    if (c.sourceSelector == 0) return kernels.fill(c.destination, c.stride, c.width, c.height, fill);
    alignas(32) uint16_t colours[1024];
    kernels.fill(colours, 0, c.width, 1, fill);
    SpanPlan plan{};
    plan.destination = c.destination;
    plan.stride = c.stride, plan.width = c.width, plan.height = c.height;
    plan.columns = COLUMNS_CONSTANT;
    plan.colours = colours;
    plan.params = MakeWriteParams(c, fill ^ 1);
    kernels.draw[BlendWrite(c)](plan);
}
