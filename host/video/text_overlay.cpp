/*
 * Rasterises text into a pixel layer with direct memory writes, using QPainter only to make glyph
 * masks. DrawText cuts its text into pieces with Fitting, then paints backing, shadow and white
 * text for each, in that order because every write replaces what was there. Back and Stamp clip to
 * the layer and grow `used`, which Clear relies on to know what to wipe.
 */
#include "host/video/text_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t SHADOW = 0xFF000001u;  // RGB(0, 0, 1): dark, but not nothing
constexpr int PAD = 4;                    // room for ink left and right of a glyph's advance

}  // namespace

TextOverlay::TextOverlay() {
    // The default font, unsmoothed so that a pixel is text or not, sized for 15-pixel lines.
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    ascent = QFontMetrics(font).ascent();
    image = QImage(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    // bits() detaches the image once, here. Later writes through this pointer bypass Qt's
    // copy-on-write, so a QImage sharing the data sees them too.
    pixels = reinterpret_cast<uint32_t*>(image.bits());
}

const TextOverlay::Glyph& TextOverlay::GlyphOf(uint8_t c) {
    Glyph& glyph = glyphs[c];
    if (glyph.made) return glyph;
    glyph.made = true;
    // `made` is already set, so a control code stays cached with advance 0 and an empty mask: a
    // newline takes no room and breaks no line.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return glyph;  // control codes draw nothing
    const QChar character(static_cast<char16_t>(c));
    const QFontMetrics metrics(font);
    glyph.advance = metrics.horizontalAdvance(character);
    glyph.left = -PAD;
    // An advance of 7 gives a cell 15 wide with the pen at column 4; `left` of -4 puts that column
    // back on the pen when stamped.
    glyph.width = glyph.advance + 2 * PAD;
    glyph.height = metrics.height();
    QImage cell(glyph.width, glyph.height, QImage::Format_ARGB32_Premultiplied);
    cell.fill(0);
    {
        QPainter painter(&cell);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(PAD, ascent, QString(character));
    }
    glyph.mask.resize(static_cast<size_t>(glyph.width) * glyph.height);
    for (int row = 0; row < glyph.height; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(cell.constScanLine(row));
        for (int col = 0; col < glyph.width; ++col)
            glyph.mask[static_cast<size_t>(row) * glyph.width + col] = qAlpha(line[col]) > 127;
    }
    return glyph;
}

int TextOverlay::Width(const char* text, size_t length) {
    int width = 0;
    for (size_t i = 0; i < length; ++i) width += GlyphOf(static_cast<uint8_t>(text[i])).advance;
    return width;
}

// With 7-pixel advances and x = 200, eight characters fit, ending exactly at 256. If the sixth is
// the last space among them, the cut is 6. The minimum of 1 keeps DrawText's loop moving when not
// even one glyph fits.
size_t TextOverlay::Fitting(const char* text, int x) {
    const size_t length = std::strlen(text);
    int pen = x;
    size_t fit = 0;
    while (fit < length && pen + GlyphOf(static_cast<uint8_t>(text[fit])).advance <= SIZE)
        pen += GlyphOf(static_cast<uint8_t>(text[fit++])).advance;
    if (fit == length) return length;
    for (size_t cut = fit; cut > 0; --cut)
        if (text[cut - 1] == ' ' || text[cut - 1] == '/') return cut;
    return std::max<size_t>(fit, 1);
}

void TextOverlay::Stamp(const char* text, size_t length, int x, int y, uint32_t colour) {
    int pen = x;
    for (size_t i = 0; i < length; ++i) {
        const Glyph& glyph = GlyphOf(static_cast<uint8_t>(text[i]));
        const int left = pen + glyph.left;
        for (int row = 0; row < glyph.height; ++row) {
            const int ty = y + row;
            if (ty < 0 || ty >= SIZE) continue;
            const uint8_t* mask = glyph.mask.data() + static_cast<size_t>(row) * glyph.width;
            uint32_t* out = pixels + static_cast<size_t>(ty) * SIZE;
            for (int col = 0; col < glyph.width; ++col) {
                const int tx = left + col;
                if (mask[col] && tx >= 0 && tx < SIZE) {
                    out[tx] = colour;
                    used |= QRect(tx, ty, 1, 1);
                }
            }
        }
        pen += glyph.advance;
    }
}

// The backing of a line `width` pixels long: two pixels left and right, down to below its shadow.
void TextOverlay::Back(int x, int y, int width) {
    // Clipped first, as the fill below checks no bounds. Boxes are 17 rows high but 15 apart, so
    // neighbours overlap by two rows; overwriting instead of blending keeps those from turning
    // darker.
    const QRect box = QRect(x - 2, y, width + 4, LINE_HEIGHT + 2).intersected(QRect(0, 0, SIZE, SIZE));
    if (box.isEmpty()) return;
    for (int row = box.top(); row <= box.bottom(); ++row)
        std::fill_n(pixels + static_cast<size_t>(row) * SIZE + box.left(), box.width(), BACKING);
    used |= box;
}

void TextOverlay::DrawText(const char* text, int x, int y) {
    if (!text) return;
    while (*text && y < SIZE) {
        const size_t length = Fitting(text, x);
        Back(x, y, Width(text, length) + 1);  // and the shadow's pixel
        Stamp(text, length, x + 1, y + 1, SHADOW);
        Stamp(text, length, x, y, TEXT);
        text += length;
        while (*text == ' ') ++text;
        // Continuation lines keep the same x, and the spaces skipped above don't indent them.
        y += LINE_HEIGHT;
    }
}

void TextOverlay::Clear() {
    if (used.isEmpty()) return;
    for (int row = used.top(); row <= used.bottom(); ++row)
        std::memset(pixels + static_cast<size_t>(row) * SIZE + used.left(), 0,
                    static_cast<size_t>(used.width()) * 4);
    used = QRect();
}
