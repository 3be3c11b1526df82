// The vector span loops against the scalar ones: random spans (every texel format, layout,
// mode, blend selector pair, key and no-wrap setting, axis-aligned, rotated and sheared steps, odd sizes and
// destination positions, textures and tile maps at the end of texture memory) must leave the same pixels, at
// every vector level this processor has. The sanitizer build checks that no read leaves texture memory and
// its slack, which the fixture sizes exactly.
#include <cstdio>
#include <cstring>
#include <string>

#include "video_test_support.h"

namespace {

constexpr uint32_t LAST_ADDRESS = 0xFFFF;  // the last 128-byte texel or tile map address
// Everything a draw can reach from a framebuffer at offset 0: 512 rows of 512 pixels and the
// last row's overrun.
constexpr size_t REACH = (512 * 512 + 512) * 2;

class SpanVectorTest : public VideoMemoryTest, public ::testing::WithParamInterface<VectorLevel> {
protected:
    Random rng{0x5A17EC70ull};
    std::vector<uint8_t> scalarFrame = std::vector<uint8_t>(REACH);
    PaletteCache palette;
    const SpanKernels* kernels = nullptr;

    void SetUp() override {
        VideoMemoryTest::SetUp();
        if (GetParam() > DetectedVectorLevel())
            GTEST_SKIP() << "this processor has no " << VectorLevelName(GetParam());
        kernels = KernelsFor(GetParam());
        ASSERT_NE(kernels, nullptr);
        // Random texture memory; its last 128 bytes hold tile map entries 0xFFFF, the farthest
        // tiles. The slack after it stays zero, as the board leaves it.
        for (uint32_t i = 0; i < TEXTURE_MEMORY_SIZE; i += 2) Put16(i, static_cast<uint16_t>(rng.Next()));
        std::memset(texture.data() + LAST_ADDRESS * 128, 0xFF, 128);
        for (size_t i = 0; i < REACH; i += 2) {
            const uint16_t p = static_cast<uint16_t>(rng.Next());
            std::memcpy(frame.data() + i, &p, 2);
        }
        std::memcpy(scalarFrame.data(), frame.data(), REACH);
    }

    uint32_t Step() {
        static constexpr uint32_t STEPS[] = {0x200, 0x200, 0x200, 0x180, 0x100, 0x0AA,    0x040,    0x001,
                                             0x000, 0x300, 0x400, 0x1FF, 0x201, 0x1FFE00, 0x1FFF00, 0x1FFFFF};
        if (rng.OneIn(8)) return rng.Next() & 0x1FFFFF;
        return STEPS[rng.Below(sizeof STEPS / sizeof STEPS[0])];
    }
    uint32_t Address() {
        switch (rng.Below(4)) {
        case 0:
            return LAST_ADDRESS - rng.Below(4);
        case 1:
            return rng.Below(0x10000);
        default:
            return rng.Below(0x1000) + 0x400;
        }
    }
    uint32_t Colour() { return rng.OneIn(4) ? 0xFFFFFF : rng.Next() & 0xFFFFFF; }

    // A random draw as ExecuteCommand would hand it over: rectangle inside the drawing area,
    // power-of-two texture, palette from the cache.
    DrawContext RandomContext(int format, bool axisAligned) {
        DrawContext c{};
        const uint32_t left = rng.Below(1024), top = rng.Below(512);
        const bool large = rng.OneIn(16);
        const uint32_t maxWidth = 1024 - left, maxHeight = 512 - top;
        c.width = 1 + rng.Below(large ? maxWidth : (maxWidth < 80 ? maxWidth : 80));
        c.height =
            1 + rng.Below(large ? (maxHeight < 64 ? maxHeight : 64) : (maxHeight < 12 ? maxHeight : 12));
        c.destination = Framebuffer() + top * FRAMEBUFFER_STRIDE + left;
        c.stride = FRAMEBUFFER_STRIDE;
        c.textureWidth = static_cast<uint16_t>(8u << (rng.OneIn(3) ? rng.Below(8) : rng.Below(4)));
        c.textureHeight = static_cast<uint16_t>(8u << (rng.OneIn(3) ? rng.Below(8) : rng.Below(4)));
        // Mostly inside the texture (else a no-wrap draw is empty), sometimes anywhere.
        c.startU = rng.OneIn(4) ? rng.Next() & 0x1FFFFF : rng.Below(c.textureWidth << 9);
        c.startV = rng.OneIn(4) ? rng.Next() & 0x1FFFFF : rng.Below(c.textureHeight << 9);
        c.uStepX = Step();
        c.vStepY = Step();
        // Not axis-aligned: rotated (both cross steps), or sheared along one of them.
        const uint32_t cross = axisAligned ? 0 : 1 + rng.Below(3);
        c.vStepX = cross & 1 ? Step() | 1 : 0;
        c.uStepY = cross & 2 ? Step() | 1 : 0;
        c.texels = texture.data() + Address() * 128;
        c.tileMap = texture.data() + Address() * 128;
        c.palette = palette.entries + (format == 0 ? rng.Below(16) * 16 : 0);
        c.key = rng.Next() & 0xFFFFFF;
        c.tint = Colour();
        c.noWrap = rng.OneIn(3);
        c.keyEnable = rng.OneIn(2);
        static constexpr uint8_t KNOWN[] = {0x02, 0x04, 0x08, 0x10, 0x22, 0x24, 0x28, 0x30, 0x20, 0x21, 0x00};
        auto selector = [&] {
            return rng.OneIn(4) ? static_cast<uint8_t>(rng.Below(64)) : KNOWN[rng.Below(sizeof KNOWN)];
        };
        c.sourceSelector = selector();
        c.sourceConstant = Colour();
        c.destinationSelector = selector();
        c.destinationConstant = Colour();
        return c;
    }

    // Palette entries of random colours, with the skip values of both key settings among them.
    void RandomPalette(const DrawContext& c) {
        for (uint16_t& e : palette.entries) {
            switch (rng.Below(8)) {
            case 0:
                e = Colour24To16(c.key);
                break;
            case 1:
                e = TRANSPARENT_NONE;
                break;
            default:
                e = static_cast<uint16_t>(rng.Next());
            }
        }
    }

    // Texels of the skip colours in the texture's first rows, so that 16-bit draws key too.
    void SkipTexels(const DrawContext& c) {
        uint8_t* texels = const_cast<uint8_t*>(c.texels);
        for (uint32_t i = 0; i < 64; ++i) {
            if (!rng.OneIn(3)) continue;
            const uint16_t v = rng.OneIn(2) ? Colour24To16(c.key) : TRANSPARENT_NONE;
            std::memcpy(texels + rng.Below(4096) * 2, &v, 2);
        }
    }

    // The same draw into the scalar copy of the frame.
    static DrawContext Into(DrawContext c, uint16_t* base, uint16_t* other) {
        c.destination = other + (c.destination - base);
        return c;
    }

    ::testing::AssertionResult FramesAgree() { return FramesMatch(frame.data(), scalarFrame.data(), REACH); }

    static std::string Describe(const DrawContext& c, bool tiled, int mode, int format) {
        char text[320];
        std::snprintf(
            text, sizeof text,
            "tiled %d mode %d format %d %ux%u texture %ux%u start %x,%x steps %x,%x,%x,%x nowrap %d "
            "key %d (%06x) tint %06x selectors %02x/%02x constants %06x/%06x",
            tiled, mode, format, c.width, c.height, c.textureWidth, c.textureHeight, c.startU, c.startV,
            c.uStepX, c.vStepX, c.uStepY, c.vStepY, c.noWrap, c.keyEnable, c.key, c.tint, c.sourceSelector,
            c.destinationSelector, c.sourceConstant, c.destinationConstant);
        return text;
    }
};

TEST_P(SpanVectorTest, SpansDrawWhatTheScalarLoopsDraw) {
    uint16_t* vectorBase = Framebuffer();
    auto* scalarBase = reinterpret_cast<uint16_t*>(scalarFrame.data());
    for (int i = 0; i < 6000; ++i) {
        const bool tiled = rng.OneIn(2);
        const int mode = static_cast<int>(rng.Below(3));
        const int format = static_cast<int>(rng.Below(4));
        DrawContext c = RandomContext(format, !rng.OneIn(3));
        if (mode != MODE_BLEND) c.sourceSelector = 0;
        RandomPalette(c);
        if (rng.OneIn(4)) SkipTexels(c);

        DrawSpanVector(*kernels, c, tiled, mode, format);
        SpanLoopTable[tiled][mode][format](Into(c, vectorBase, scalarBase));
        ASSERT_TRUE(FramesAgree()) << "span " << i << ": " << Describe(c, tiled, mode, format);
    }
}

TEST_P(SpanVectorTest, FillsDrawWhatTheScalarFillDraws) {
    uint16_t* vectorBase = Framebuffer();
    auto* scalarBase = reinterpret_cast<uint16_t*>(scalarFrame.data());
    for (int i = 0; i < 3000; ++i) {
        DrawContext c = RandomContext(2, true);
        if (rng.OneIn(3)) c.sourceSelector = 0;  // a plain fill
        FillRectVector(*kernels, c);
        FillRect(Into(c, vectorBase, scalarBase));
        ASSERT_TRUE(FramesAgree()) << "fill " << i << ": " << Describe(c, false, MODE_BLEND, 0);
    }
}

// The tint of every colour, and the blend of every selector pair, each also ending inside a
// vector (the partial last vector of a row).
TEST_P(SpanVectorTest, WritesAgreeForEveryColourAndSelectorPair) {
    uint16_t* vectorBase = Framebuffer();
    auto* scalarBase = reinterpret_cast<uint16_t*>(scalarFrame.data());
    for (uint32_t i = 0; i < 65536; ++i) Put16(0x10000 + i * 2, static_cast<uint16_t>(i));
    DrawContext c = RandomContext(2, true);
    c.destination = vectorBase;
    c.startU = c.startV = 0;
    c.uStepX = c.vStepY = 0x200;
    c.textureWidth = c.textureHeight = 256;
    c.texels = texture.data() + 0x10000;
    c.noWrap = 0;
    c.keyEnable = 1;
    auto draw = [&](int mode) {
        DrawSpanVector(*kernels, c, false, mode, 2);
        SpanLoopTable[0][mode][2](Into(c, vectorBase, scalarBase));
        ASSERT_TRUE(FramesAgree()) << Describe(c, false, mode, 2);
    };
    c.height = 256;
    for (uint32_t width : {256u, 255u}) {
        c.width = width;
        c.tint = Colour();
        c.key = Colour();
        draw(MODE_TINT);
    }
    c.height = 64;
    for (uint32_t ss = 0; ss < 64; ++ss) {
        for (uint32_t ds = 0; ds < 64; ++ds) {
            c.sourceSelector = static_cast<uint8_t>(ss);
            c.destinationSelector = static_cast<uint8_t>(ds);
            c.width = 64 - rng.Below(2);
            c.startV = rng.Below(192) << 9;  // rows of different colours each time
            c.tint = Colour();
            c.sourceConstant = Colour();
            c.destinationConstant = Colour();
            c.key = Colour();
            draw(MODE_BLEND);
        }
    }
}

// Palettes of colours next to the key (the same RGB565 value, another 24-bit colour, stray
// high bytes) and next to the keying-off value convert as the scalar conversion converts them.
TEST_P(SpanVectorTest, PalettesConvertAsTheScalarConversionDoes) {
    Blitter scalar;
    scalar.SetVectorLevel(VectorLevel::NONE);
    board->video.blitter.SetVectorLevel(GetParam());
    constexpr uint32_t PALETTE = 0x400;  // in 1 KB units
    for (int i = 0; i < 200; ++i) {
        const uint32_t key = Colour();
        for (uint32_t e = 0; e < 256; ++e) {
            uint32_t entry = rng.Next() & 0xFFFFFF;
            switch (rng.Below(4)) {
            case 0:
                entry = key ^ rng.Below(8) ^ rng.Below(4) << 8 ^ rng.Below(8) << 16;  // below the RGB565 bits
                break;
            case 1:
                entry = Rgb24(TRANSPARENT_NONE) | rng.Below(8) << (rng.Below(3) * 8);
                break;
            }
            if (rng.OneIn(8)) entry |= rng.Next() << 24;
            Put32(PALETTE * 1024 + e * 4, entry);
        }
        const Record load =
            Record().Flags(CMD_SET_TEXTURE | CMD_SET_KEY | CMD_PALETTE).Key(key).Texture(0, 0, 0, 1, PALETTE);
        scalar.ExecuteCommand(load.c, Framebuffer(), texture.data());
        Run(load);
        ASSERT_EQ(std::memcmp(board->video.blitter.paletteCache.entries, scalar.paletteCache.entries, 512), 0)
            << "palette " << i << " key " << std::hex << key;
        scalar.paletteCache.index = board->video.blitter.paletteCache.index = -1;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SpanVectorTest,
                         ::testing::Values(VectorLevel::SSE2, VectorLevel::SSSE3, VectorLevel::AVX2),
                         LevelName);

}  // namespace
