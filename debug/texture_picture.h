#pragma once
#include <cstdint>
#include <vector>

// A stretch of texture memory seen as one texture, as a viewer chooses it.
struct TextureView {
    uint32_t texelOffset = 0;  // bytes into texture memory
    uint32_t width = 256;      // texels
    uint32_t height = 256;
    uint8_t texelFormat = 0;     // 0 4-bit palette index, 1 8-bit palette index, 2 16-bit RGB565
    uint32_t paletteIndex = 0;   // the palette at texture memory + index * 1024
    uint8_t paletteBank = 0;     // of 4-bit texels: palette entries bank * 16 up
    bool tiled = false;          // 8x8 tiles through the tile map
    uint32_t tileMapOffset = 0;  // bytes into texture memory
};

// The view's texels as RGB565 pixels, row by row, width x height (both at most 1024), each
// looked up as the drawing engine looks it up (its palette entries taken to 16 bits as it takes
// them, without the key's adjustments). Reads past the end of the memory's size give 0.
std::vector<uint16_t> TexturePicture(const uint8_t* textureMemory, uint32_t size, const TextureView& view);

// The 256 entries of the palette at texture memory + index * 1024 as RGB565 colours, as the
// drawing engine takes them (for the viewer's palette view).
std::vector<uint16_t> PaletteColours(const uint8_t* textureMemory, uint32_t size, uint32_t paletteIndex);
