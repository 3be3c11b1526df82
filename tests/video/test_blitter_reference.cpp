// A second, deliberately plain drawing engine: one pixel at a time, coordinates computed as
// start + r*rowStep + k*pixelStep instead of accumulated, no tables, no specialised loops.
// Random record streams run through both; every framebuffer pixel and the palette cache must
// agree after every record, with the scalar loops alone and at every vector level.
#include <cstdint>
#include <cstring>
#include <vector>

#include "video_test_support.h"

namespace {

namespace ref {

// Carries over from record to record: Execute overwrites a group of fields when that group's flag
// is set, and later records without the flag keep using the old values. A width of 0 means no
// texture has been latched.
struct Latched {
    uint32_t sourceSelector = 0, sourceConstant = 0, destSelector = 0, destConstant = 0;
    uint32_t tint = 0, key = 0;
    uint32_t tileMap = 0, texels = 0, palette = 0;
    uint32_t width = 0, height = 0, format = 0, bank = 0, tiled = 0;
};

// Holds converted 16-bit colours and the number of the palette they came from. An index of -1
// forces the next load to convert again, but the old entries stay in place and can still be drawn
// with.
struct Palette {
    uint16_t entry[256] = {};
    int32_t index = -1;
};

uint32_t W16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t W32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Reads a 21-bit field: 16 bits from the first word, 5 from the second, the rest ignored. Negative
// values stay in two's complement, so words 0xFE00 and 0x001F give 0x1FFE00, which stands for
// -0x200.
uint32_t Wide(const uint8_t* r, int at) { return W16(r + at) + ((W16(r + at + 2) % 32) << 16); }
uint32_t Rgb(const uint8_t* r, int at) { return W16(r + at) + ((W16(r + at + 2) % 256) << 16); }

// Drops the low 3, 2 and 3 bits of the channels and ignores the top byte, so 0xF800F8 and 0xF800FB
// both become 0xF81F.
uint32_t To565(uint32_t c) {
    uint32_t red = (c >> 16) & 255, green = (c >> 8) & 255, blue = c & 255;
    return (red / 8) * 2048 + (green / 4) * 32 + blue / 8;
}
// The low bits come back as zeros, so full red is 248, not 255. There is no mask here: p must fit
// in 16 bits.
uint32_t R8(uint32_t p) { return (p / 2048) * 8; }
uint32_t G8(uint32_t p) { return ((p / 32) % 64) * 4; }
uint32_t B8(uint32_t p) { return (p % 32) * 8; }
// Channels must not exceed 255, or they spill into their neighbours. Tinted cannot exceed that,
// and Blended clamps first.
uint32_t From8(uint32_t r, uint32_t g, uint32_t b) { return (r / 8) * 2048 + (g / 4) * 32 + b / 8; }

// A white tint is not neutral: 248 * 255 / 256 is 247, which packs as 30 instead of 31. Execute
// therefore has to store the colour untouched when tinting is off.
uint32_t Tinted(uint32_t col, uint32_t t) {
    return From8(R8(col) * ((t >> 16) & 255) / 256, G8(col) * ((t >> 8) & 255) / 256,
                 B8(col) * (t & 255) / 256);
}

// Computes one factor per channel, in the order red, green, blue. The low five selector bits must
// be exactly 2, 4, 8 or 16; any other value, combinations included, gives 0.
void Factors(uint32_t selector, uint32_t sc, uint32_t dc, const uint32_t src[3], const uint32_t dst[3],
             uint32_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        uint32_t f = 0;
        switch (selector & 31) {
        case 2:
            f = (sc >> (16 - 8 * i)) & 255;
            break;
        case 4:
            f = src[i];
            break;
        case 8:
            f = (dc >> (16 - 8 * i)) & 255;
            break;
        case 16:
            f = dst[i];
            break;
        }
        // Inverting from 256 rather than 255 makes selector 0x20 an exact factor of one, since the
        // products are later divided by 256.
        out[i] = (selector & 32) ? 256 - f : f;
    }
}

// The source selector is passed separately because Execute may override the latched one; the other
// blend settings come from s. The tint applies even when it is white, so source channels lose a
// little here too.
uint32_t Blended(uint32_t col, uint32_t d, uint32_t tint, const Latched& s, uint32_t sourceSelector) {
    const uint32_t src[3] = {R8(col) * ((tint >> 16) & 255) / 256, G8(col) * ((tint >> 8) & 255) / 256,
                             B8(col) * (tint & 255) / 256};
    const uint32_t dst[3] = {R8(d), G8(d), B8(d)};
    uint32_t f[3], g[3], out[3];
    Factors(sourceSelector, s.sourceConstant, s.destConstant, src, dst, f);
    Factors(s.destSelector, s.sourceConstant, s.destConstant, src, dst, g);
    for (int i = 0; i < 3; ++i) {
        // The two products are added before the single division, so rounding happens once. Two
        // greens of 252 at factor 256 sum to 504; without the clamp that would pack as 126 * 32
        // and run into the red bits.
        out[i] = (src[i] * f[i] + dst[i] * g[i]) / 256;
        if (out[i] > 255) out[i] = 255;
    }
    return From8(out[0], out[1], out[2]);
}

// Returns true when the record ends the list. Otherwise it latches state first, then loads the
// palette, then draws, so a record can set a key or texture and use it at once.
bool Execute(Latched& s, Palette& pal, const uint8_t* r, uint16_t* fb, const uint8_t* tex) {
    const uint32_t flags = W16(r);
    // An ending record latches and draws nothing, whatever its other flags say. Dropping the index
    // makes the next palette load read texture memory again, even for the same palette.
    if (flags & 0x81) {
        pal.index = -1;
        return true;
    }
    // Start and steps are not latched: each record begins from these defaults. Coordinates have 9
    // fraction bits, so 0x200 is one texel per pixel.
    uint32_t u0 = 0, v0 = 0, uX = 0x200, vX = 0, uY = 0, vY = 0x200;
    if (flags & 0x200) u0 = Wide(r, 0x0A), v0 = Wide(r, 0x0E);
    if (flags & 0x400) uX = Wide(r, 0x12), vX = Wide(r, 0x16), uY = Wide(r, 0x1A), vY = Wide(r, 0x1E);
    if (flags & 0x800) {
        // The selector sits in bits 8-13 of the word whose low byte is the constant's red; bits 14
        // and 15 are ignored.
        s.sourceConstant = Rgb(r, 0x22), s.sourceSelector = (W16(r + 0x24) >> 8) & 63;
        s.destConstant = Rgb(r, 0x26), s.destSelector = (W16(r + 0x28) >> 8) & 63;
    }
    if (flags & 0x1000) s.tint = Rgb(r, 0x2A);
    if (flags & 0x2000) s.key = Rgb(r, 0x2E);
    if (flags & 0x4000) {
        const uint32_t t = W16(r + 0x38);
        // The texel and map addresses count 128-byte units; the shift turns the palette's into 1
        // KB units, so 0x1007 becomes palette 0x200.
        s.tileMap = W16(r + 0x32), s.texels = W16(r + 0x34), s.palette = W16(r + 0x36) >> 3;
        s.width = 8u << (t & 7), s.height = 8u << ((t >> 3) & 7);
        s.format = (t >> 6) & 3, s.bank = (t >> 8) & 15, s.tiled = (t >> 12) & 1;
    }
    // The palette number alone decides whether to convert. A new key with the same palette leaves
    // the entries as the earlier key made them.
    if ((flags & 0x40) && static_cast<int32_t>(s.palette) != pal.index) {
        const uint32_t key16 = To565(s.key);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t e = W32(tex + s.palette * 1024 + i * 4);
            uint32_t p = To565(e);
            // An entry that equals the key only after conversion must stay visible, so its blue
            // moves by one: with key 0xF800F8, entry 0xF800FB turns from 0xF81F into 0xF81E. Blue
            // 31 steps down, as adding one would carry into green. The comparison covers all 32
            // bits, so a stray high byte also makes an entry differ from the key.
            if ((p == key16 && e != s.key) || p == 0xECDA) p = (p % 32 == 31) ? p - 1 : p + 1;
            pal.entry[i] = static_cast<uint16_t>(p);
        }
        pal.index = static_cast<int32_t>(s.palette);
    }
    if (!(flags & 0x100)) return false;

    const uint32_t left = W16(r + 2) % 1024, top = W16(r + 4) % 512;
    const uint32_t right = W16(r + 6) % 1024, bottom = W16(r + 8) % 512;
    // Both edges are inclusive, so equal edges draw one pixel. An empty rectangle still keeps the
    // state and palette loaded above.
    if (right < left || bottom < top) return false;
    const uint32_t tint = (flags & 0x10) ? s.tint : 0xFFFFFF;
    // With blending off, 0 makes a fill plain. A latched selector of 0 does the same to a fill,
    // but a textured draw with flag 2 still blends, with a source factor of 0.
    const uint32_t sourceSelector = (flags & 2) ? s.sourceSelector : 0;
    // Rows are 512 pixels apart although x can reach 1023, so pixels past column 511 land in the
    // following row. The largest index is 511 * 512 + 1023.
    auto pixel = [&](uint32_t x, uint32_t y) -> uint16_t& { return fb[(top + y) * 512 + left + x]; };

    if (!(flags & 8)) {
        const uint32_t fill = To565(tint);
        for (uint32_t y = 0; y <= bottom - top; ++y)
            for (uint32_t x = 0; x <= right - left; ++x) {
                uint16_t& p = pixel(x, y);
                // A blended fill's source pixel is the fill colour itself.
                p = static_cast<uint16_t>(sourceSelector ? Blended(fill, p, tint, s, sourceSelector) : fill);
            }
        return false;
    }
    if (s.width == 0) return false;  // nothing latched yet: nothing to sample

    const uint32_t skip = (flags & 4) ? To565(s.key) : 0xECDA;
    const uint8_t* texels = tex + s.texels * 128;
    const uint8_t* map = tex + s.tileMap * 128;
    for (uint32_t y = 0; y <= bottom - top; ++y) {
        for (uint32_t x = 0; x <= right - left; ++x) {
            // The sums are not cut back to 21 bits, and at most 1535 * 0x1FFFFF they fit in 32.
            // Stepping by 0x1FFE00 from texel 5 gives 4100: wrapping at width 1024 makes that 4,
            // while a no-wrap draw skips it.
            uint32_t tx = (u0 + y * uY + x * uX) >> 9;
            uint32_t ty = (v0 + y * vY + x * vX) >> 9;
            if (flags & 0x20) {
                if (tx >= s.width || ty >= s.height) continue;
            } else {
                tx %= s.width, ty %= s.height;
            }
            uint32_t n = ty * s.width + tx;
            // Each 16-bit map entry names an 8x8 tile of 64 texels. At width 16, texel (9, 2) uses
            // map entry 1 and is texel 17 within that tile.
            if (s.tiled) n = W16(map + 2 * ((ty / 8) * (s.width / 8) + tx / 8)) * 64 + (ty % 8) * 8 + tx % 8;
            uint32_t col;
            if (s.format == 0) {
                const uint32_t byte = texels[n / 2];
                // Even texels are in the high half of the byte. The bank selects one of 16 groups
                // of 16 entries and matters to this format alone.
                col = pal.entry[s.bank * 16 + (n % 2 == 0 ? byte >> 4 : byte & 15)];
            } else if (s.format == 1) {
                col = pal.entry[texels[n]];
            } else {
                col = W16(texels + 2 * n);
            }
            // Keying tests the texel before tint or blend, so a result that happens to equal the
            // skip value is still written.
            if (col == skip) continue;
            uint16_t& p = pixel(x, y);
            // Blending takes precedence over plain tinting, because Blended already applies the
            // tint.
            if (flags & 2)
                p = static_cast<uint16_t>(Blended(col, p, tint, s, sourceSelector));
            else if (flags & 0x10)
                p = static_cast<uint16_t>(Tinted(col, tint));
            else
                p = static_cast<uint16_t>(col);
        }
    }
    return false;
}

}  // namespace ref

// Colours that the keys are made of: each appears exactly and with its low bits changed (same
// 16-bit value, different 24-bit colour), next to the skip value of keying off.
constexpr uint32_t SPECIAL[] = {0xF800F8, 0xF800FB, 0x000000, 0x070307, 0x00FC00,
                                0x03FF03, 0x1020F8, 0x1323FF, 0xE89CD0, 0xEB9FD7};

class BlitterReferenceTest : public VideoMemoryTest, public ::testing::WithParamInterface<VectorLevel> {
protected:
    // All random data comes from this one sequence, so adding or removing a call changes every
    // record after it.
    Random rng{0x5EED1234ABCDull};
    std::vector<uint8_t> refFrame;

    // Texture memory (slack included): random words, one in eight a special colour as a
    // palette entry or two special 16-bit texels.
    void FillTexture() {
        for (size_t i = 0; i + 4 <= texture.size(); i += 4) {
            uint32_t w = rng.Next() ^ rng.Next() << 16;
            switch (rng.Below(16)) {
            case 0:
                // The occasional high byte tests that an entry matching the key in its low 24 bits
                // alone is not taken for the key.
                w = SPECIAL[rng.Below(10)] | (rng.OneIn(4) ? rng.Next() << 24 : 0);
                break;
            case 1:
                w = ref::To565(SPECIAL[rng.Below(10)]) | ref::To565(SPECIAL[rng.Below(10)]) << 16;
                break;
            }
            std::memcpy(texture.data() + i, &w, 4);
        }
    }

    // Random bits from position `bits` up to 15, zeros below: Junk(10) stays within 0xFC00. ORed
    // into a field's unused bits, it exposes an engine that forgets to mask them.
    uint32_t Junk(uint32_t bits) { return rng.Next() & ~((1u << bits) - 1) & 0xFFFF; }

    // 21-bit field with junk above bit 20: mostly small signed values, sometimes anything.
    void Wide(Record& r, uint32_t at, uint32_t value) {
        r.Word(at, value & 0xFFFF).Word(at + 2, ((value >> 16) & 0x1F) | Junk(5));
    }
    uint32_t Step() {
        switch (rng.Below(4)) {
        case 0:
            return 0x200;
        case 1:
            return 0;
        case 2:
            // Between -2 and just under 2 texels per pixel, wrapped to 21 bits.
            return (rng.Below(0x800) - 0x400) & 0x1FFFFF;
        default:
            return rng.Next() & 0x1FFFFF;
        }
    }
    void Colour(Record& r, uint32_t at, uint32_t rgb, uint32_t high) {
        r.Word(at, rgb & 0xFFFF).Word(at + 2, ((rgb >> 16) & 0xFF) | high << 8);
    }
    uint32_t AnyColour() { return rng.OneIn(2) ? SPECIAL[rng.Below(10)] : rng.Next() & 0xFFFFFF; }

    Record RandomRecord(bool first) {
        Record r;
        // The mask clears both ending bits, so that endings come from the one-in-40 case below and
        // state has time to build up between them.
        uint32_t flags = rng.Next() & 0xFF7E;
        if (rng.Below(5)) flags |= CMD_DRAW;
        if (rng.Below(3)) flags |= CMD_TEXTURED;
        if (rng.OneIn(3)) flags |= CMD_PALETTE;
        if (first) flags |= CMD_SET_TEXTURE;
        if (rng.OneIn(40)) flags |= rng.OneIn(2) ? 0x01 : 0x80;
        r.Flags(flags);

        const bool large = rng.OneIn(60);
        const uint32_t left = rng.Below(1024), top = rng.Below(512);
        const uint32_t w = large ? rng.Below(1024) : rng.Below(24),
                       h = large ? rng.Below(512) : rng.Below(12);
        uint32_t right = left + w, bottom = top + h;  // past 1023/511 they wrap below left/top
        // An empty rectangle, except at left 0, where the mask below turns -1 into 1023 and the
        // rectangle spans the full width.
        if (rng.OneIn(20)) right = left - 1;
        r.Word(0x02, left | Junk(10)).Word(0x04, top | Junk(9));
        r.Word(0x06, (right & 0x3FF) | Junk(10)).Word(0x08, (bottom & 0x1FF) | Junk(9));

        Wide(r, 0x0A, rng.Next() & 0x1FFFFF);
        Wide(r, 0x0E, rng.Next() & 0x1FFFFF);
        Wide(r, 0x12, Step());
        Wide(r, 0x16, Step());
        Wide(r, 0x1A, Step());
        Wide(r, 0x1E, Step());
        // Selectors from all 64 values, the known ones more often.
        static constexpr uint32_t KNOWN[] = {0x02, 0x04, 0x08, 0x10, 0x22, 0x24,
                                             0x28, 0x30, 0x20, 0x21, 0x00};
        auto selector = [&] { return rng.OneIn(4) ? rng.Below(64) : KNOWN[rng.Below(11)]; };
        // The two bits above the selector are random as well, since only six of them may count.
        Colour(r, 0x22, AnyColour(), selector() | (rng.Below(4) << 6));
        Colour(r, 0x26, AnyColour(), selector() | (rng.Below(4) << 6));
        Colour(r, 0x2A, rng.OneIn(4) ? 0xFFFFFF : AnyColour(), rng.Below(256));
        Colour(r, 0x2E, AnyColour(), rng.Below(256));

        // Textures anywhere in texture memory, tile maps too; sizes mostly small.
        const uint32_t widthExp = rng.OneIn(8) ? rng.Below(8) : rng.Below(3);
        const uint32_t heightExp = rng.OneIn(8) ? rng.Below(8) : rng.Below(3);
        r.Word(0x32, rng.Next() & 0xFFFF).Word(0x34, rng.Next() & 0xFFFF);
        r.Word(0x36, rng.Next() & 0xFFFF);
        r.Word(0x38, widthExp | heightExp << 3 | rng.Below(4) << 6 | rng.Below(16) << 8 |
                         (rng.OneIn(2) ? 0x1000 : 0) | Junk(13));
        // No field is read from these last bytes, so their contents must not affect the result.
        for (uint32_t at = 0x3A; at < 0x40; ++at) r.c.bytes[at] = static_cast<uint8_t>(rng.Next());
        return r;
    }
};

TEST_P(BlitterReferenceTest, RandomRecordsDrawWhatThePlainEngineDraws) {
    if (GetParam() > DetectedVectorLevel())
        GTEST_SKIP() << "this processor has no " << VectorLevelName(GetParam());
    board->video.blitter.SetVectorLevel(GetParam());
    ASSERT_EQ(board->video.blitter.GetVectorLevel(), GetParam());
    FillTexture();
    for (size_t i = 0; i < frame.size(); i += 2) {
        uint16_t p = rng.OneIn(8) ? static_cast<uint16_t>(ref::To565(SPECIAL[rng.Below(10)]))
                                  : static_cast<uint16_t>(rng.Next());
        std::memcpy(frame.data() + i, &p, 2);
    }
    // Everything a record can reach: rows 0-511 of 512 pixels, plus the last row's overrun.
    constexpr size_t REACH = (512 * 512 + 512) * 2;
    // Copied after the frame is filled, because blends read the destination and both engines must
    // start from the same pixels.
    refFrame.assign(frame.begin(), frame.begin() + REACH);
    ref::Latched state;
    ref::Palette palette;

    for (int i = 0; i < 4000; ++i) {
        Record r = RandomRecord(i == 0);
        const bool end = ref::Execute(state, palette, r.c.bytes, reinterpret_cast<uint16_t*>(refFrame.data()),
                                      texture.data());
        ASSERT_EQ(Run(r), end) << "record " << i;
        // Comparing the index as well as the entries catches a reload that was missed or done
        // needlessly, even if this record drew nothing with it.
        ASSERT_EQ(board->video.blitter.paletteCache.index, palette.index) << "record " << i;
        ASSERT_EQ(std::memcmp(board->video.blitter.paletteCache.entries, palette.entry, sizeof palette.entry),
                  0)
            << "record " << i;
        ASSERT_TRUE(FramesMatch(frame.data(), refFrame.data(), REACH))
            << "record " << i << " flags " << std::hex << r.c.Word(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BlitterReferenceTest,
                         ::testing::Values(VectorLevel::NONE, VectorLevel::SSE2, VectorLevel::SSSE3,
                                           VectorLevel::AVX2),
                         LevelName);

}  // namespace
