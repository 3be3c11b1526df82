/*
 * Decodes a stretch of texture memory into 16-bit pixels for viewing. TexturePicture first
 * converts the chosen palette, then turns each pixel position into a texel number, through the
 * tile map if the view is tiled, and fetches that texel in the view's format. Every read goes
 * through Memory, which does the bounds check, so the view's offsets need none of their own.
 */
#include "debug/texture_picture.h"

#include <algorithm>

#include "video/blitter.h"

namespace {

class Memory {
public:
    Memory(const uint8_t* bytes, uint32_t size) : bytes(bytes), size(size) {}
    // Offsets are 64 bits wide so that a large one stays past the end and reads 0 rather than
    // wrapping round. Palette index 4194304, for example, gives offset 2^32, beyond any 32-bit
    // size.
    uint8_t Byte(uint64_t offset) const { return bytes && offset < size ? bytes[offset] : 0; }
    uint16_t Half(uint64_t offset) const {
        return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    uint32_t Word(uint64_t offset) const {
        return Half(offset) | static_cast<uint32_t>(Half(offset + 2)) << 16;
    }

private:
    const uint8_t* bytes;
    uint32_t size;
};

}  // namespace

std::vector<uint16_t> PaletteColours(const uint8_t* textureMemory, uint32_t size, uint32_t paletteIndex) {
    const Memory memory(textureMemory, size);
    std::vector<uint16_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = Colour24To16(memory.Word(uint64_t(paletteIndex) * 1024 + 4 * i));
    return palette;
}

std::vector<uint16_t> TexturePicture(const uint8_t* textureMemory, uint32_t size, const TextureView& view) {
    const Memory memory(textureMemory, size);
    // A zero size becomes 1, and the upper limit bounds the pixel buffer.
    const uint32_t width = std::clamp<uint32_t>(view.width, 1, 1024);
    const uint32_t height = std::clamp<uint32_t>(view.height, 1, 1024);
    const std::vector<uint16_t> colours = PaletteColours(textureMemory, size, view.paletteIndex);
    const uint16_t* palette = colours.data();
    // The mask keeps all 16 entries inside the palette: bank 15 covers 240 to 255.
    const uint16_t* bank = palette + (view.paletteBank & 15) * 16;

    std::vector<uint16_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint64_t n = uint64_t(y) * width + x;
            if (view.tiled) {
                const uint64_t entry = (y >> 3) * (width >> 3) + (x >> 3);
                const uint16_t tile = memory.Half(view.tileMapOffset + 2 * entry);
                // Each tile is 64 consecutive texels. With width 16, pixel (10, 9) uses map entry
                // 3; if that holds tile 5, n is 320 + 8 + 2 = 330.
                n = uint64_t(tile) * 64 + (y & 7) * 8 + (x & 7);
            }
            uint16_t& out = pixels[size_t(y) * width + x];
            switch (view.texelFormat) {
            case 0: {
                const uint8_t byte = memory.Byte(view.texelOffset + (n >> 1));
                // The even texel is the high half of the byte: 0xA3 gives entry 10, then 3.
                out = bank[(n & 1) ? (byte & 15) : (byte >> 4)];
                break;
            }
            case 1:
                out = palette[memory.Byte(view.texelOffset + n)];
                break;
            default:
                out = memory.Half(view.texelOffset + 2 * n);
                break;
            }
        }
    }
    return pixels;
}
