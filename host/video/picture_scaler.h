#pragma once
#include <cstdint>
#include <vector>

#include "host/video/picture_settings.h"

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
// pixel centres on pixel centres, edges clamped inside the picture. Scanlines and Crt: sharp,
// with each emulated row's target rows whose centre lies in its lower third at GAP_WEIGHT; Crt
// (with bloom) adds BLOOM_WEIGHT of the square of their brightness there, and weighs the
// channels of every target column by its stripe of the grille (red, green, blue in turn). Both
// need two target rows per emulated one (Crt's stripes two columns) and are sharp below that.
// Each emulated row is made once lit and once dark, the other target rows copy them. RGB565 channels
// widen by bit replication. Allocates only when a size changes.
class PictureScaler {
public:
    // Per 256: a dark row's share of its lit row, and with bloom the share of its square.
    static constexpr uint16_t GAP_WEIGHT = 128;
    static constexpr uint16_t BLOOM_WEIGHT = 96;
    // Per 256: a grille stripe's own channel and the two others (about the brightness of sharp
    // on average, the own channel brought up to what the others lose).
    static constexpr uint16_t STRIPE_OWN = 300;
    static constexpr uint16_t STRIPE_OTHER = 200;

    void Draw(const PictureSource& source, uint32_t* target, int width, int height, PictureFilter filter,
              bool bloom = true);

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
    // Source row `row` scaled sharply to the target's width into `out`.
    void SharpRow(const PictureSource& source, int row, uint32_t* out, int width);
    // `count` 32-bit pixels scaled sharply to `width` into `out`.
    void ScaleRow(const uint32_t* pixels, int count, uint32_t* out, int width);
    void DrawScanlines(const PictureSource& source, uint32_t* target, int width, int height, bool crt,
                       bool bloom);
    void DrawSmooth(const PictureSource& source, uint32_t* target, int width, int height);
    const uint32_t* ScaledRow(const PictureSource& source, int row, bool avx2);
    static void Repeat(const uint32_t* row, uint32_t* out, int count, int times);

    Axis x, y;
    std::vector<uint32_t> sourceRow;  // one converted source row
    std::vector<uint16_t> stripes;    // Crt: the channel weights of each target column, 4 per pixel
    std::vector<uint32_t> darkRow;    // a dark row at the source's width
    std::vector<uint32_t> rows[2];    // horizontally scaled source rows, by row parity
    int rowOf[2] = {-1, -1};
};
