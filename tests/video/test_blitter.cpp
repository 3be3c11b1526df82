/*
 * Runs hand-built command records through the blitter and checks the pixels, the palette cache and
 * the end-of-list result. A test puts texels, palette entries and tile maps into texture memory,
 * describes a command with Record, executes it with Run and reads back through Pixel or
 * Framebuffer. Texture, key, tint, blend settings and the converted palette stay latched from one
 * record to the next, so the order of Run calls within a test matters. Rectangles include both
 * corners: Rect(0, 0, 0, 0) is one pixel. BlendPixel is first checked against fixed values and
 * later serves, like TintPixel, as the reference for whole draws.
 */
#include <array>

#include "video_test_support.h"

namespace {

constexpr uint32_t TEX = 0x100;  // texel data at 0x8000 (in 128-byte units)
constexpr uint32_t TEX_BYTES = TEX * 128;
// The palette starts at 0xA000, only 0x2000 bytes after the texels at 0x8000, so larger texel data
// written at TEX_BYTES runs into it.
constexpr uint32_t PAL = 40;  // palette at 40 KB
constexpr uint32_t PAL_BYTES = PAL * 1024;
// Because this includes CMD_SET_TEXTURE, a record using it must also supply Texture(). Tests of
// latched state spell out their flags without it.
constexpr uint16_t DRAW_TEX = CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE;

class BlitterTest : public VideoMemoryTest {
protected:
    // A 16-bit 8x8 texture whose texel (x, y) is 0x1000 + y*16 + x.
    void Texture16() {
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                Put16(TEX_BYTES + (y * 8 + x) * 2, static_cast<uint16_t>(0x1000 + y * 16 + x));
    }
    // Gives the expected colour and must keep the same formula as Texture16. Coordinates have to
    // be 0 to 7 already, so tests of wrapping mask them first. The values run from 0x1000 to
    // 0x1077, which keeps them distinct from the background fills used here.
    static uint16_t T16(uint32_t x, uint32_t y) { return static_cast<uint16_t>(0x1000 + y * 16 + x); }
};

TEST_F(BlitterTest, EndRecordsEndTheListAndInvalidateThePaletteCache) {
    // The end values have bit 0, bit 7 or both set, alone or among other bits, so either bit has
    // to end the list whatever else the flags ask for.
    for (uint16_t end : {0x0001, 0x0080, 0xFFFF, 0x0181}) {
        SCOPED_TRACE(end);
        FillFrame(0x1234);
        Put32(PAL_BYTES, Rgb24(0x0841));
        // No CMD_DRAW here: latching a texture with CMD_PALETTE is enough to convert the palette
        // and record its index, and Run returns false because the list goes on.
        ASSERT_FALSE(Run(Record().Flags(CMD_SET_TEXTURE | CMD_PALETTE).Texture(TEX, 0, 0, 1, PAL)));
        EXPECT_EQ(board->video.blitter.paletteCache.index, static_cast<int32_t>(PAL));
        // The rest of an end record is never read: a full-screen fill in it draws nothing.
        EXPECT_TRUE(Run(Record().Flags(end).Rect(0, 0, 319, 239)));
        EXPECT_EQ(board->video.blitter.paletteCache.index, -1);
        EXPECT_EQ(Pixel(0, 0), 0x1234);
    }
}

TEST_F(BlitterTest, PaletteIsConvertedOncePerIndexUntilTheListEnds) {
    Put32(PAL_BYTES + 4, Rgb24(0x1111));
    Put32(TEX_BYTES, 0x01010101);  // 8-bit texels of value 1
    Record draw = Record().Flags(DRAW_TEX | CMD_PALETTE).Texture(TEX, 0, 0, 1, PAL).Rect(0, 0, 0, 0);
    Run(draw);
    EXPECT_EQ(Pixel(0, 0), 0x1111);
    // Changes the palette in memory behind the cache. The cache is keyed by index alone, so the
    // new colour shows only after CMD_END has reset the index to -1.
    Put32(PAL_BYTES + 4, Rgb24(0x2222));
    Run(draw);  // same index: the cached conversion is used
    EXPECT_EQ(Pixel(0, 0), 0x1111);
    Run(Record().Flags(CMD_END));
    Run(draw);
    EXPECT_EQ(Pixel(0, 0), 0x2222);
}

TEST_F(BlitterTest, LatchOnlyCommandChangesNoPixelButServesTheNextDraw) {
    FillFrame(0x5555);
    Put32(PAL_BYTES + 0 * 4, 0x000000);
    Put32(PAL_BYTES + 1 * 4, Rgb24(0x0F0F));
    Put32(PAL_BYTES + 2 * 4, 0xFF0000);  // the key colour
    // Even texels use entry 1 and odd texels entry 2, the key colour, so a keyed row must
    // alternate between drawn and untouched pixels.
    for (uint32_t i = 0; i < 64; ++i) texture[TEX_BYTES + i] = (i & 1) ? 2 : 1;
    EXPECT_FALSE(Run(Record()
                         .Flags(CMD_SET_TEXTURE | CMD_SET_KEY | CMD_PALETTE | CMD_TEXTURED)
                         .Texture(TEX, 0, 0, 1, PAL)
                         .Key(0xFF0000)
                         .Rect(0, 0, 7, 7)));
    EXPECT_EQ(Pixel(0, 0), 0x5555);
    EXPECT_EQ(board->video.blitter.paletteCache.index, static_cast<int32_t>(PAL));
    EXPECT_EQ(board->video.blitter.paletteCache.entries[1], 0x0F0F);

    // Carries neither CMD_SET_TEXTURE, CMD_SET_KEY nor CMD_PALETTE, so texture, key and converted
    // palette all have to come from the record before.
    Run(Record().Flags(CMD_DRAW | CMD_TEXTURED | CMD_KEY).Rect(0, 0, 7, 0));
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 0), (x & 1) ? 0x5555 : 0x0F0F) << x;
}

TEST_F(BlitterTest, DefaultCoordinatesCopyOneToOneFromTexelZero) {
    Texture16();
    // The two arguments after the texture address are size codes, a side being 8 << code texels: 0
    // gives 8, 1 gives 16, 5 gives 256 and 7 gives 1024. The next argument is the texel format: 0
    // for 4-bit, 1 for 8-bit, 2 for 16-bit. With no start or step flags, sampling begins at texel
    // (0, 0) and moves one texel per pixel.
    Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 2).Rect(10, 20, 17, 27));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(Pixel(10 + x, 20 + y), T16(x, y)) << x << "," << y;
    // The columns just left and right of the rectangle must still hold the zero the framebuffer
    // starts with.
    EXPECT_EQ(Pixel(9, 20), 0);
    EXPECT_EQ(Pixel(18, 20), 0);
}

TEST_F(BlitterTest, TexelFormatThreeDrawsAsSixteenBit) {
    Texture16();
    Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 3).Rect(0, 0, 7, 7));
    EXPECT_EQ(Pixel(3, 5), T16(3, 5));
}

TEST_F(BlitterTest, WrapRepeatsAndTheBackwardStepMirrors) {
    Texture16();
    Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 2).Rect(0, 0, 19, 17));
    EXPECT_EQ(Pixel(8, 0), T16(0, 0));
    // 19 & 7 is 3 and 17 & 7 is 1, so both axes wrap on their own.
    EXPECT_EQ(Pixel(19, 17), T16(3, 1));

    // u starts at texel 5 and walks back one texel per pixel; rows walk down.
    Run(Record()
            .Flags(DRAW_TEX | CMD_UV_START | CMD_UV_STEPS)
            .Texture(TEX, 0, 0, 2)
            .Start(5 << 9, 2 << 9)
            .Steps(0x1FFE00, 0, 0, 0x200)
            .Rect(100, 0, 115, 1));
    // Coordinates have 9 fraction bits, so 0x200 is one texel. The step 0x1FFE00 is 4095 texels,
    // which on an 8-texel side equals -1, as 4095 & 7 is 7. At k = 6 the unsigned 5 - k wraps
    // round and the mask gives texel 7.
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(Pixel(100 + k, 0), T16((5 - k) & 7, 2)) << k;
        EXPECT_EQ(Pixel(100 + k, 1), T16((5 - k) & 7, 3)) << k;
    }
}

TEST_F(BlitterTest, ScaledAndShearedSteps) {
    Texture16();
    // Half-speed u (each texel twice), v advancing one texel per pixel, and rows shifting u.
    Run(Record()
            .Flags(DRAW_TEX | CMD_UV_STEPS)
            .Texture(TEX, 0, 0, 2)
            .Steps(0x100, 0x200, 0x200, 0)
            .Rect(0, 0, 3, 1));
    // Steps takes the u and v change per pixel, then the u and v change per row. At pixel 3, u is
    // 3 * 0x100 = 0x300, which truncates to texel 1, and v is 3. Row 1 starts again from the row
    // origin moved by 0x200 in u, hence texel (1, 0).
    EXPECT_EQ(Pixel(0, 0), T16(0, 0));
    EXPECT_EQ(Pixel(1, 0), T16(0, 1));
    EXPECT_EQ(Pixel(2, 0), T16(1, 2));
    EXPECT_EQ(Pixel(3, 0), T16(1, 3));
    EXPECT_EQ(Pixel(0, 1), T16(1, 0));
}

TEST_F(BlitterTest, NoWrapLeavesPixelsOutsideTheTexture) {
    Texture16();
    FillFrame(0x7777);
    Run(Record().Flags(DRAW_TEX | CMD_NOWRAP).Texture(TEX, 0, 0, 2).Rect(0, 0, 15, 9));
    EXPECT_EQ(Pixel(7, 7), T16(7, 7));
    EXPECT_EQ(Pixel(8, 0), 0x7777);
    EXPECT_EQ(Pixel(0, 8), 0x7777);
    EXPECT_EQ(Pixel(15, 9), 0x7777);

    // Starting at texel 4: pixels 0-3 get texels 4..7 at their own positions, 4-7 fall
    // past the edge and stay. The backward step is no -1 here: it leaves the texture at once.
    Run(Record()
            .Flags(DRAW_TEX | CMD_NOWRAP | CMD_UV_START)
            .Texture(TEX, 0, 0, 2)
            .Start(4 << 9, 0)
            .Rect(50, 0, 57, 0));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(Pixel(50 + k, 0), k < 4 ? T16(4 + k, 0) : 0x7777) << k;
    Run(Record()
            .Flags(DRAW_TEX | CMD_NOWRAP | CMD_UV_START | CMD_UV_STEPS)
            .Texture(TEX, 0, 0, 2)
            .Start(3 << 9, 0)
            .Steps(0x1FFE00, 0, 0, 0x200)
            .Rect(60, 0, 63, 0));
    // Without wrapping, the step counts as its full 4095 texels: the second pixel samples u = 3 +
    // 4095 = 4098, far outside the 8 texels, so only the first pixel is drawn.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Pixel(60 + k, 0), k == 0 ? T16(3, 0) : 0x7777) << k;
}

TEST_F(BlitterTest, KeyingOffSkipsEcdaTexelsAndPalettesAvoidIt) {
    FillFrame(0x2222);
    Texture16();
    // With keying off, a 16-bit texel of this value is the one that is skipped, so the background
    // must show through at pixel 1.
    Put16(TEX_BYTES + 2, TRANSPARENT_NONE);  // texel (1, 0)
    Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 2).Rect(0, 0, 2, 0));
    EXPECT_EQ(Pixel(0, 0), T16(0, 0));
    EXPECT_EQ(Pixel(1, 0), 0x2222);
    EXPECT_EQ(Pixel(2, 0), T16(2, 0));

    // A palette colour that converts to the marker is stored as 0xECDB instead. Otherwise the
    // unkeyed draw would take it for a transparent texel and leave a hole.
    Put32(PAL_BYTES + 3 * 4, Rgb24(TRANSPARENT_NONE));
    std::memset(texture.data() + TEX_BYTES, 3, 64);
    Run(Record().Flags(DRAW_TEX | CMD_PALETTE).Texture(TEX, 0, 0, 1, PAL).Rect(0, 1, 0, 1));
    EXPECT_EQ(board->video.blitter.paletteCache.entries[3], 0xECDB);
    EXPECT_EQ(Pixel(0, 1), 0xECDB);
}

// The key is compared in 24 bits, but pixels are skipped by their 16-bit value. An entry that
// differs from the key yet packs to the same 16 bits is therefore moved by one blue step. For
// example, 0x102030 and 0x102031 both pack to 0x1106, so the second is stored as 0x1107. Blue
// field 31 has no room above, so 0x111F becomes 0x111E.
TEST_F(BlitterTest, PaletteEntriesResemblingTheKeyMoveByOneBlueStep) {
    struct Case {
        uint32_t key, entry;
        uint16_t stored;
        bool drawn;
    } cases[] = {
        {0x102030, 0x102030, 0x1106, false},  // the key itself: keyed out
        {0x102030, 0x102031, 0x1107, true},   // same 16-bit value, different colour
        {0x1020F8, 0x1020FC, 0x111E, true},   // blue field 31 moves down
        {0x102030, 0x102040, 0x1108, true},   // an ordinary colour
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.entry);
        FillFrame(0x4444);
        // Each case rewrites an entry under the same palette index, so the cache has to be
        // invalidated or the conversion from the previous case would be reused.
        board->video.blitter.paletteCache.index = -1;
        Put32(PAL_BYTES + 9 * 4, t.entry);
        std::memset(texture.data() + TEX_BYTES, 9, 64);
        // Key and palette arrive in one record, and the conversion must already use the new key:
        // with the previous one, 0x1020FC would stay 0x111F.
        Run(Record()
                .Flags(DRAW_TEX | CMD_SET_KEY | CMD_KEY | CMD_PALETTE)
                .Texture(TEX, 0, 0, 1, PAL)
                .Key(t.key)
                .Rect(0, 0, 0, 0));
        EXPECT_EQ(board->video.blitter.paletteCache.entries[9], t.stored);
        EXPECT_EQ(Pixel(0, 0), t.drawn ? t.stored : 0x4444);
    }
}

TEST_F(BlitterTest, KeyingOnSkipsSixteenBitTexelsOfTheKeyAndDrawsEcda) {
    FillFrame(0x3333);
    Texture16();
    // 0xF800 is the 16-bit form of the key 0xFF0000. With keying on, the key replaces the marker
    // as the skipped value, so TRANSPARENT_NONE in the next texel is drawn like any colour.
    Put16(TEX_BYTES + 0, 0xF800);
    Put16(TEX_BYTES + 2, TRANSPARENT_NONE);
    Run(Record()
            .Flags(DRAW_TEX | CMD_SET_KEY | CMD_KEY)
            .Key(0xFF0000)
            .Texture(TEX, 0, 0, 2)
            .Rect(0, 0, 2, 0));
    EXPECT_EQ(Pixel(0, 0), 0x3333);
    EXPECT_EQ(Pixel(1, 0), TRANSPARENT_NONE);
    EXPECT_EQ(Pixel(2, 0), T16(2, 0));
}

TEST_F(BlitterTest, Fills) {
    struct Case {
        uint32_t flags;
        uint32_t tint;
        uint16_t expected;
    } cases[] = {
        {CMD_DRAW, 0x123456, 0xFFFF},
        {CMD_DRAW | CMD_TINT | CMD_SET_TINT, 0xFF8000, Colour24To16(0xFF8000)},
        {CMD_DRAW | CMD_KEY | CMD_NOWRAP | CMD_SET_TEXTURE, 0, 0xFFFF},  // key, no-wrap, texture ignored
    };
    for (const Case& t : cases) {
        FillFrame(0);
        Run(Record().Flags(t.flags).Tint(t.tint).Key(0xFFFFFF).Texture(TEX, 0, 0, 2).Rect(4, 3, 9, 5));
        EXPECT_EQ(Pixel(4, 3), t.expected);
        EXPECT_EQ(Pixel(9, 5), t.expected);
        EXPECT_EQ(Pixel(10, 5), 0);
        EXPECT_EQ(Pixel(4, 6), 0);
    }
}

TEST_F(BlitterTest, TintDarkensWhiteByOneStep) {
    Put16(TEX_BYTES, 0xFFFF);
    Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 2).Rect(0, 0, 0, 0));
    EXPECT_EQ(Pixel(0, 0), 0xFFFF);
    Run(Record()
            .Flags(DRAW_TEX | CMD_TINT | CMD_SET_TINT)
            .Tint(0xFFFFFF)
            .Texture(TEX, 0, 0, 2)
            .Rect(1, 0, 1, 0));
    // The result fits channel * factor >> 8: 248 * 255 >> 8 is 247, whose 5-bit field is 30
    // instead of 31, and green goes from 63 to 62. A tint of 0xFFFFFF is thus not the same as no
    // tint.
    EXPECT_EQ(Pixel(1, 0), 0xF7DE);
    Run(Record()
            .Flags(DRAW_TEX | CMD_TINT | CMD_SET_TINT)
            .Tint(0x800080)
            .Texture(TEX, 0, 0, 2)
            .Rect(2, 0, 2, 0));
    EXPECT_EQ(Pixel(2, 0), Pack565(124, 0, 124));
}

// Bit 0x20 of a selector turns its factor into the complement: 0x00 and 0x01 give zero, while 0x20
// and 0x21 give one. The source is tinted before its factor applies, so even 0xFFFFFF costs a
// step. With the source as its own factor, white becomes 247, then 247 * 247 >> 8 = 238, field 29;
// green goes 251, 246, field 61, packing to 0xEFBD.
TEST(BlendPixelTest, Selectors) {
    struct Case {
        const char* what;
        uint16_t col, dst;
        uint8_t sourceSelector;
        uint32_t sourceConstant;
        uint8_t destSelector;
        uint32_t destConstant;
        uint32_t tint;
        uint16_t expected;
    } cases[] = {
        {"additive white on white saturates", 0xFFFF, 0xFFFF, 0x21, 0, 0x21, 0, 0xFFFFFF, 0xFFFF},
        {"one and zero: the tinted source", 0xFFFF, 0x1234, 0x20, 0, 0x00, 0, 0xFFFFFF, 0xF7DE},
        {"mix by the source constant", 0xF800, 0x001F, 0x02, 0x808080, 0x22, 0x808080, 0xFFFFFF, 0x780F},
        {"source as its own factor", 0xFFFF, 0x0000, 0x04, 0, 0x00, 0, 0xFFFFFF, 0xEFBD},
        {"destination as its own factor", 0x1234, 0xFFFF, 0x00, 0, 0x10, 0, 0xFFFFFF, 0xF7DE},
        {"destination constant, inverted", 0x0000, 0xFFFF, 0x00, 0, 0x28, 0x000000, 0xFFFFFF, 0xFFFF},
        {"destination constant", 0x0000, 0xFFFF, 0x00, 0, 0x08, 0x808080, 0xFFFFFF, Pack565(124, 126, 124)},
        {"unknown selectors give zero", 0xFFFF, 0xFFFF, 0x01, 0, 0x03, 0, 0xFFFFFF, 0x0000},
        {"the source is tinted first", 0xFFFF, 0x0000, 0x21, 0, 0x00, 0, 0x808080, Pack565(124, 126, 124)},
    };
    for (const Case& t : cases) {
        DrawContext c{};
        c.sourceSelector = t.sourceSelector;
        c.sourceConstant = t.sourceConstant;
        c.destinationSelector = t.destSelector;
        c.destinationConstant = t.destConstant;
        c.tint = t.tint;
        EXPECT_EQ(BlendPixel(t.col, t.dst, c), t.expected) << t.what;
    }
}

TEST_F(BlitterTest, BlendedDrawAndBlendedFill) {
    FillFrame(0xFFFF);
    Put16(TEX_BYTES, 0xFFFF);
    // Only latches the selectors. The draw that follows sets CMD_BLEND but not CMD_SET_BLEND, so
    // it depends on this record having run first.
    Record setBlend = Record().Flags(CMD_SET_BLEND).Blend(0x21, 0, 0x21, 0);
    Run(setBlend);
    Run(Record().Flags(DRAW_TEX | CMD_BLEND).Texture(TEX, 0, 0, 2).Rect(0, 0, 0, 0));
    EXPECT_EQ(Pixel(0, 0), 0xFFFF);

    // A blended fill blends the 16-bit fill colour: half of red over blue.
    FillFrame(0x001F);
    Run(Record().Flags(CMD_SET_BLEND).Blend(0x02, 0x808080, 0x22, 0x808080));
    Run(Record().Flags(CMD_DRAW | CMD_BLEND).Rect(0, 0, 3, 0));
    // Red is 247 * 128 >> 8 = 123, field 15; green is 251 * 128 >> 8 = 125, field 31; blue adds
    // about half of 248 to 123, field 30. Together they pack to 0x7BFE.
    EXPECT_EQ(Pixel(3, 0), 0x7BFE);  // white source (0xFFFF, scaled 247/251/247) half over blue
    Run(Record().Flags(CMD_DRAW | CMD_BLEND | CMD_TINT | CMD_SET_TINT).Tint(0xFF0000).Rect(0, 1, 0, 1));
    EXPECT_EQ(Pixel(0, 1), 0x780F);

    // Without CMD_BLEND the latched selectors do not apply.
    FillFrame(0x001F);
    Run(Record().Flags(CMD_DRAW).Rect(0, 0, 0, 0));
    EXPECT_EQ(Pixel(0, 0), 0xFFFF);
}

TEST_F(BlitterTest, FourBitNibbleOrderAndPaletteBanks) {
    for (uint32_t i = 0; i < 256; ++i) Put32(PAL_BYTES + i * 4, Rgb24(static_cast<uint16_t>(0x100 + i)));
    // The high nibble is the left pixel: 0x12 gives texels 1 and 2, and 0x3F gives 3 and 15. A
    // bank is 16 entries, so bank 2 adds 32 to each.
    texture[TEX_BYTES + 0] = 0x12;
    texture[TEX_BYTES + 1] = 0x3F;
    Run(Record().Flags(DRAW_TEX | CMD_PALETTE).Texture(TEX, 0, 0, 0, PAL, 2).Rect(0, 0, 3, 0));
    EXPECT_EQ(Pixel(0, 0), 0x100 + 32 + 1);
    EXPECT_EQ(Pixel(1, 0), 0x100 + 32 + 2);
    EXPECT_EQ(Pixel(2, 0), 0x100 + 32 + 3);
    EXPECT_EQ(Pixel(3, 0), 0x100 + 32 + 15);
    // The bank does not apply to 8-bit texels.
    Run(Record().Flags(DRAW_TEX | CMD_PALETTE).Texture(TEX, 0, 0, 1, PAL, 2).Rect(0, 1, 0, 1));
    EXPECT_EQ(Pixel(0, 1), 0x100 + 0x12);
}

TEST_F(BlitterTest, TiledLayoutGoesThroughTheTileMap) {
    // A 16x16 8-bit texture of four tiles, mapped in reverse order.
    const uint32_t map = 0x80;  // tile map at 0x4000
    // Map entries are 16 bits wide, one per 8x8 tile, row by row. Reversing them makes a draw that
    // ignores the map fail at every checked pixel.
    for (uint32_t i = 0; i < 4; ++i) Put16(map * 128 + i * 2, static_cast<uint16_t>(3 - i));
    // The 256 texels take each byte value exactly once, so a pixel's colour tells both the tile
    // and the position inside it.
    for (uint32_t tile = 0; tile < 4; ++tile)
        for (uint32_t t = 0; t < 64; ++t)
            texture[TEX_BYTES + tile * 64 + t] = static_cast<uint8_t>(tile * 64 + t);
    for (uint32_t i = 0; i < 256; ++i) Put32(PAL_BYTES + i * 4, Rgb24(static_cast<uint16_t>(0x2000 + i)));
    Run(Record().Flags(DRAW_TEX | CMD_PALETTE).Texture(TEX, 1, 1, 1, PAL, 0, true, map).Rect(0, 0, 15, 15));
    EXPECT_EQ(Pixel(0, 0), 0x2000 + 3 * 64);               // tile 3, texel 0
    // Pixel (9, 2) lies in tile column 1, row 0, so map entry 1 picks tile 2. Inside the tile it
    // is texel (1, 2), giving 128 + 17 = 145.
    EXPECT_EQ(Pixel(9, 2), 0x2000 + 2 * 64 + 2 * 8 + 1);   // map entry 1 -> tile 2
    EXPECT_EQ(Pixel(3, 12), 0x2000 + 1 * 64 + 4 * 8 + 3);  // map entry 2 -> tile 1
    EXPECT_EQ(Pixel(15, 15), 0x2000 + 0 * 64 + 63);        // map entry 3 -> tile 0

    // 16-bit and 4-bit texels through the same map.
    for (uint32_t t = 0; t < 64; ++t)
        Put16(TEX_BYTES + 0x1000 + (3 * 64 + t) * 2, static_cast<uint16_t>(0x4000 + t));
    // 0x20 address units are 0x1000 bytes, matching the offset written above. Map entry 0 still
    // selects tile 3, but a 16-bit tile takes 128 bytes instead of 64.
    Run(Record().Flags(DRAW_TEX).Texture(TEX + 0x20, 1, 1, 2, 0, 0, true, map).Rect(0, 0, 7, 7));
    EXPECT_EQ(Pixel(5, 6), 0x4000 + 6 * 8 + 5);
    // A 4-bit tile takes 32 bytes, so tile 3 starts at 0xA060, on top of palette entries 24 to 31.
    // The check of entry 26 below passes because the next draw has no CMD_PALETTE and uses the
    // conversion cached by the first draw; ending the list in between would lose those colours.
    for (uint32_t t = 0; t < 32; ++t) texture[TEX_BYTES + 0x2000 + 3 * 32 + t] = static_cast<uint8_t>(0x5A);
    Run(Record().Flags(DRAW_TEX).Texture(TEX + 0x40, 1, 1, 0, PAL, 1, true, map).Rect(0, 0, 1, 0));
    EXPECT_EQ(Pixel(0, 0), 0x2000 + 16 + 5);
    EXPECT_EQ(Pixel(1, 0), 0x2000 + 16 + 10);
}

TEST_F(BlitterTest, DrawingIsNotClippedToTheScreen) {
    uint16_t* fb = Framebuffer();
    // Rows are 512 pixels apart, yet x may reach 1023, so the right part spills into the next row:
    // (1020, 508) is the same memory as (508, 509). The last pixel, index 262655, lies past 512 *
    // 512, so the framebuffer needs room beyond its 512 rows.
    Run(Record().Flags(CMD_DRAW).Rect(1020, 508, 1023, 511));
    EXPECT_EQ(fb[511 * 512 + 1023], 0xFFFF);
    EXPECT_EQ(fb[508 * 512 + 1020], 0xFFFF);
    EXPECT_EQ(fb[511 * 512 + 1024], 0);  // one past the last pixel
    EXPECT_EQ(fb[508 * 512 + 1019], 0);
}

TEST_F(BlitterTest, InvertedRectanglesDrawNothing) {
    // The first two rectangles are inverted by a single pixel on one axis, which catches a loop
    // that always runs once; the third is inverted on both axes.
    for (auto rect : {std::array<uint32_t, 4>{10, 0, 9, 5}, {0, 10, 5, 9}, {1023, 511, 0, 0}}) {
        Run(Record().Flags(CMD_DRAW).Rect(rect[0], rect[1], rect[2], rect[3]));
        // A valid texture is needed here, since a textured draw without one draws nothing anyway
        // and would prove nothing about the rectangle.
        Texture16();
        Run(Record().Flags(DRAW_TEX).Texture(TEX, 0, 0, 2).Rect(rect[0], rect[1], rect[2], rect[3]));
    }
    for (size_t i = 0; i < 512 * 512; ++i) ASSERT_EQ(Framebuffer()[i], 0) << i;
}

TEST_F(BlitterTest, ReadsPastTheEndOfTextureMemoryStayInsideTheSlack) {
    // The last texel address, read through a tile entry of 0xFFFF at the last tile map
    // address (the farthest a read can reach), and as a linear 1024x1024 texture: the reads
    // land in the zeroed slack. The sanitizer build checks they stay inside the buffer,
    // which is sized exactly.
    const uint32_t map = 0xFFFF;
    // Makes the tile entries at the end of texture memory 0xFFFF. Tile 65535 of 128 bytes, from
    // base 0x7FFF80, puts texel (7, 7) at byte 0xFFFF7E.
    std::memset(texture.data() + map * 128, 0xFF, TEXTURE_MEMORY_SIZE - map * 128);
    // The non-zero background shows that the zero read from the slack was really drawn and not
    // skipped.
    FillFrame(0x1111);
    Run(Record()
            .Flags(DRAW_TEX | CMD_UV_START)
            .Start(7 << 9, 7 << 9)
            .Texture(0xFFFF, 7, 7, 2, 0, 0, true, map)
            .Rect(0, 0, 0, 0));
    EXPECT_EQ(Pixel(0, 0), 0);
    Run(Record()
            .Flags(DRAW_TEX | CMD_UV_START)
            .Start(0x7FFFF, 0x7FFFF)
            .Texture(0xFFFF, 7, 7, 2, 0, 0, true, map)
            .Rect(1, 0, 1, 0));
    // Start 0x7FFFF is texel 1023, in tile 127 on both axes, so the map index is 127 * 128 + 127 =
    // 16383. Texel (7, 7) of tile 0 then lies 126 bytes past the texture base, within the bytes
    // set to 0xFF.
    EXPECT_EQ(Pixel(1, 0), 0xFFFF);  // the farthest tile map entry reads 0 from the slack: tile 0
    Run(Record()
            .Flags(DRAW_TEX | CMD_UV_START)
            .Start(0x7FFFF, 0x7FFFF)
            .Texture(0xFFFF, 7, 7, 2)
            .Rect(2, 0, 2, 0));
    // In the linear layout the last texel is 1023 * 1024 + 1023, which is 2097150 bytes past the
    // base and so in the zeroed slack.
    EXPECT_EQ(Pixel(2, 0), 0);
}

TEST_F(BlitterTest, TexturedDrawBeforeAnyTextureIsLatchedDrawsNothing) {
    FillFrame(0x6666);
    // Has to be the first record of the test, because any earlier CMD_SET_TEXTURE would leave a
    // texture latched.
    Run(Record().Flags(CMD_DRAW | CMD_TEXTURED).Rect(0, 0, 7, 7));
    EXPECT_EQ(Pixel(0, 0), 0x6666);
}

}  // namespace

namespace {

// The blend loops resolve the selectors once per command; every selector pair, with and
// without tint, must give what BlendPixel gives pixel by pixel.
TEST_F(BlitterTest, BlendedDrawsAgreeWithBlendPixelForEverySelectorPair) {
    // Sources vary by column and destinations by row, so one 8x8 draw covers all 64 pairs. Keying
    // is off, so no source may equal TRANSPARENT_NONE, or its column would be skipped rather than
    // blended.
    const uint16_t sources[8] = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0x8410, 0x39E7, 0xC618};
    const uint16_t dests[8] = {0xFFFF, 0x0000, 0x001F, 0xF800, 0x07E0, 0x7BEF, 0xA514, 0x1234};
    for (uint32_t i = 0; i < 64; ++i) Put16(TEX_BYTES + i * 2, sources[i & 7]);
    for (uint32_t tint : {0xFFFFFFu, 0x80C040u}) {
        for (uint32_t ss = 0; ss < 64; ++ss) {
            for (uint32_t ds = 0; ds < 64; ++ds) {
                // Blending overwrites its destination, so the background has to be restored before
                // each selector pair.
                for (uint32_t y = 0; y < 8; ++y)
                    for (uint32_t x = 0; x < 8; ++x) Framebuffer()[y * 512 + x] = dests[y];
                // For 0xFFFFFF the tint flag is left out, which checks that an untinted blend
                // matches BlendPixel with a white tint, including its one-step darkening.
                uint32_t flags =
                    DRAW_TEX | CMD_BLEND | CMD_SET_BLEND | CMD_SET_TINT | (tint != 0xFFFFFF ? CMD_TINT : 0);
                Run(Record()
                        .Flags(flags)
                        .Blend(ss, 0x40A0FF, ds, 0xFF2080)
                        .Tint(tint)
                        .Texture(TEX, 0, 0, 2)
                        .Rect(0, 0, 7, 7));
                DrawContext c{};
                c.sourceSelector = static_cast<uint8_t>(ss);
                // The two constants differ from each other and in every channel, so using the
                // wrong constant or mixing up channels changes the result.
                c.sourceConstant = 0x40A0FF;
                c.destinationSelector = static_cast<uint8_t>(ds);
                c.destinationConstant = 0xFF2080;
                c.tint = tint;
                for (uint32_t y = 0; y < 8; ++y)
                    for (uint32_t x = 0; x < 8; ++x)
                        ASSERT_EQ(Pixel(x, y), BlendPixel(sources[x], dests[y], c))
                            << "selectors " << ss << "/" << ds << " tint " << tint << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace

namespace {

// The tint loops use per-command tables; they must agree with TintPixel for every colour.
TEST_F(BlitterTest, TintedDrawsAgreeWithTintPixel) {
    // Texel i holds the value i and fills 128 KB, palette area included, which does not matter
    // because 16-bit texels need no palette.
    for (uint32_t i = 0; i < 65536; ++i) Put16(TEX_BYTES + i * 2, static_cast<uint16_t>(i));
    for (uint32_t tint : {0xFFFFFFu, 0x80C040u, 0x000000u, 0x01FE7Fu}) {
        // A 256x256 16-bit texture drawn 1:1 covers every 16-bit value once.
        Run(Record()
                .Flags(DRAW_TEX | CMD_TINT | CMD_SET_TINT)
                .Tint(tint)
                .Texture(TEX, 5, 5, 2)
                .Rect(0, 0, 255, 255));
        for (uint32_t i = 0; i < 65536; ++i) {
            uint16_t col = static_cast<uint16_t>(i);
            // Keying is off, so this texel is skipped and its pixel keeps whatever was there
            // before. The skip depends on the texel before tinting: a tinted result that happens
            // to equal the marker must still be written.
            if (col == TRANSPARENT_NONE) continue;
            ASSERT_EQ(Pixel(i & 255, i >> 8), TintPixel(col, tint)) << std::hex << col << " tint " << tint;
        }
    }
}

}  // namespace
