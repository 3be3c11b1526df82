#include "video/span_vector.h"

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
    uint32_t lo = xs[0], hi = xs[0];
    for (uint32_t k = 1; k < n; ++k) {
        lo = xs[k] < lo ? xs[k] : lo;
        hi = xs[k] > hi ? xs[k] : hi;
    }
    if (hi - lo + 1 > 2 * n + 16) return false;
    const uint32_t groups = (n + 7) / 8;
    uint32_t windowed = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t k0 = g * 8, k1 = k0 + 8 < n ? k0 + 8 : n;
        uint32_t mn = xs[k0], mx = xs[k0];
        for (uint32_t k = k0 + 1; k < k1; ++k) {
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

WriteRow BlendRow(const SpanKernels& kernels, const DrawContext& c) {
    return kernels.blend[KindOf(c.sourceSelector)][KindOf(c.destinationSelector)];
}

}  // namespace

// Each row is fetched into colours (the texel row ty, with the same texel columns in every
// row since u does not move down the rows), then written by the mode. Rows that land on the
// same texel row as the one before reuse its colours.
bool DrawSpanVector(const SpanKernels& kernels, const DrawContext& c, bool tiled, int mode, int format) {
    if (c.vStepX != 0 || c.uStepY != 0) return false;
    if (format == 3) format = 2;
    const uint32_t texWidth = c.textureWidth, texHeight = c.textureHeight;
    const uint32_t wMask = texWidth - 1, hMask = texHeight - 1;
    uint32_t width = c.width, height = c.height;
    if (c.noWrap) {
        width = InsidePrefix(c.startU, c.uStepX, texWidth, width);
        height = InsidePrefix(c.startV, c.vStepY, texHeight, height);
    }
    if (width == 0 || height == 0) return true;

    const WriteParams params = MakeWriteParams(c, c.keyEnable ? Colour24To16(c.key) : TRANSPARENT_NONE);
    const WriteRow write = mode == MODE_COPY   ? kernels.copy
                           : mode == MODE_TINT ? kernels.tint
                                               : BlendRow(kernels, c);

    const bool unit = c.uStepX == 0x200;
    const uint32_t tx0 = (c.startU >> 9) & wMask;
    alignas(32) uint16_t xs[1024];
    alignas(32) GatherPlan plan;
    uint32_t gatherFirst = 0, gatherCount = 0;
    bool gathered = false;
    if (!unit) {
        uint32_t u = c.startU;
        for (uint32_t k = 0; k < width; ++k, u += c.uStepX) xs[k] = static_cast<uint16_t>((u >> 9) & wMask);
        gathered = kernels.gather && PlanGather(xs, width, plan, gatherFirst, gatherCount);
    }

    TexelRow row;
    row.tileMap = nullptr;
    row.palette = c.palette;
    row.chunkMask = texWidth / 8 - 1;
    if (format == 0) {
        for (int i = 0; i < 16; ++i) {
            row.paletteLow[i] = static_cast<uint8_t>(c.palette[i]);
            row.paletteHigh[i] = static_cast<uint8_t>(c.palette[i] >> 8);
        }
    }
    // Texel bytes of a texture row and of one 8-texel row of a tile.
    const uint32_t rowBytes = format == 0 ? texWidth / 2 : texWidth * format;
    const uint32_t tileRowBytes = format == 0 ? 4 : 8 * format;
    const FetchUnitRow fetchUnit = kernels.fetchUnit[tiled][format];
    const FetchScaledRow fetchScaled = kernels.fetchScaled[tiled][format];

    alignas(32) uint16_t buffer[SPAN_BUFFER_SIZE];
    alignas(32) uint16_t colours[SPAN_BUFFER_SIZE];
    const uint16_t* col = nullptr;
    uint32_t fetchedRow = ~0u;
    uint32_t v = c.startV;
    uint16_t* dst = c.destination;
    for (uint32_t r = 0; r < height; ++r, v += c.vStepY, dst += c.stride) {
        const uint32_t ty = (v >> 9) & hMask;
        if (ty != fetchedRow) {
            fetchedRow = ty;
            if (tiled) {
                row.texels = c.texels + (ty & 7) * tileRowBytes;
                row.tileMap = c.tileMap + (ty >> 3) * (texWidth / 8) * 2;
            } else {
                row.texels = c.texels + ty * rowBytes;
            }
            if (unit) {
                col = fetchUnit(row, tx0, width, buffer);
            } else if (gathered) {
                kernels.gather(fetchUnit(row, gatherFirst, gatherCount, colours), xs, plan, width, buffer);
                col = buffer;
            } else {
                fetchScaled(row, xs, width, buffer);
                col = buffer;
            }
        }
        write(col, dst, width, params);
    }
    return true;
}

// A blended fill blends the fill colour as every pixel's source, with a skip value it never
// equals.
void FillRectVector(const SpanKernels& kernels, const DrawContext& c) {
    const uint16_t fill = Colour24To16(c.tint);
    uint16_t* dst = c.destination;
    if (c.sourceSelector == 0) {
        for (uint32_t r = 0; r < c.height; ++r, dst += c.stride) kernels.fill(dst, c.width, fill);
        return;
    }
    alignas(32) uint16_t col[1024];
    kernels.fill(col, c.width, fill);
    const WriteParams params = MakeWriteParams(c, fill ^ 1);
    const WriteRow blend = BlendRow(kernels, c);
    for (uint32_t r = 0; r < c.height; ++r, dst += c.stride) blend(col, dst, c.width, params);
}
