#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// The status lines' 256x256 layer: each line in white with a shadow one pixel down and right
// (colour 0, 0, 1), on a dark translucent backing that keeps it readable over any picture (the
// game's own text included), on nothing (transparent) elsewhere. A line too long for the layer
// goes on below, broken after a space or a slash where it can be. A glyph is drawn by the font
// once, the first time its character is asked for, and copied from then on, so a frame's lines
// cost no painter, font or text object. Text is Latin-1; what falls below the layer is cut off.
class TextOverlay {
public:
    static constexpr int SIZE = 256;
    static constexpr int LINE_HEIGHT = 15;            // from one line to the next
    static constexpr uint32_t BACKING = 0xB4000000u;  // premultiplied: black at 70 %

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
    int Width(const char* text, size_t length);
    // The characters of `text` that fit from x to the layer's edge, broken after a space or a
    // slash where one is; at least one.
    size_t Fitting(const char* text, int x);
    void Stamp(const char* text, size_t length, int x, int y, uint32_t colour);
    void Back(int x, int y, int width);

    QFont font;
    int ascent = 0;
    Glyph glyphs[256];
    QImage image;
    uint32_t* pixels = nullptr;  // image's pixels, written in place
    QRect used;
};
