#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// The status lines' 256x256 layer: each line in white with a shadow one pixel down and right
// (colour 0, 0, 1), on nothing (transparent). A glyph is drawn by the font once, the first time
// its character is asked for, and copied from then on, so a frame's lines cost no painter, font
// or text object. Text is Latin-1; what falls outside the layer is cut off.
class TextOverlay {
public:
    static constexpr int SIZE = 256;

    TextOverlay();
    // x, y: the top left of the line in layer pixels.
    void DrawText(const char* text, int x, int y);
    // Empties what the lines covered.
    void Clear();
    // The layer (premultiplied ARGB) and the part of it that holds text; empty when none does.
    const QImage& Image() const { return image; }
    QRect Used() const { return used; }

private:
    struct Glyph {
        bool made = false;
        int advance = 0;
        int left = 0;  // of the mask, from the pen position
        int width = 0, height = 0;
        std::vector<uint8_t> mask;  // 1 where the glyph has ink, rows of `width`
    };
    const Glyph& GlyphOf(uint8_t c);
    void Stamp(const char* text, int x, int y, uint32_t colour);

    QFont font;
    int ascent = 0;
    Glyph glyphs[256];
    QImage image;
    uint32_t* pixels = nullptr;  // image's pixels, written in place
    QRect used;
};
