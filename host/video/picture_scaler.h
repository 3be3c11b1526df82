#pragma once
#include <cstdint>
#include <vector>

// A picture in memory: RGB565 (the machine's framebuffer) or 32-bit pixels.
struct PictureSource {
    const void* pixels = nullptr;
    int pitch = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    bool rgb565 = true;
};

// Draws a picture into a 0xFFRRGGBB buffer of any size. Sharp: each target pixel takes the
// source pixel under its centre, a source row converted once however many target rows repeat
// it; at the source's own size the conversion writes the target directly. Smooth: bilinear,
// pixel centres on pixel centres, edges clamped inside the picture. RGB565 channels widen by
// bit replication. Allocates only when a size changes.
class PictureScaler {
public:
    void Draw(const PictureSource& source, uint32_t* target, int width, int height, bool smooth);

    // One row of RGB565 pixels as 0xFFRRGGBB.
    static void WidenRow(const uint16_t* source, uint32_t* target, int count);

private:
    struct Axis {
        std::vector<int> i0, i1;
        std::vector<uint16_t> f;
        std::vector<uint16_t> lanes;  // f four times per index: the weights of one pixel's channels
        int src = -1, dst = -1;
        bool linear = false;
        void Map(int source, int destination, bool filter);
    };

    const uint32_t* SourceRow(const PictureSource& source, int row, uint32_t* scratch) const;
    void DrawSharp(const PictureSource& source, uint32_t* target, int width, int height);
    void DrawSmooth(const PictureSource& source, uint32_t* target, int width, int height);
    const uint32_t* ScaledRow(const PictureSource& source, int row, bool avx2);
    static void Repeat(const uint32_t* row, uint32_t* out, int count, int times);

    Axis x, y;
    std::vector<uint32_t> sourceRow;  // one converted source row
    std::vector<uint32_t> rows[2];    // horizontally scaled source rows, by row parity
    int rowOf[2] = {-1, -1};
};
