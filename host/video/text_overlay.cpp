/*
 * Stamps text into a transparent square layer from cached one-byte-per-pixel glyph masks. DrawText
 * stamps each line twice, shadow then text, and Stamp fetches its masks from GlyphOf, which runs
 * the font painter only on a character's first use. Stamp also grows the rectangle of touched
 * pixels, which is what Clear later wipes.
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
    // Writes through this pointer bypass QImage's copy-on-write, so a copy still sharing the data
    // sees them too.
    pixels = reinterpret_cast<uint32_t*>(image.bits());
}

const TextOverlay::Glyph& TextOverlay::GlyphOf(uint8_t c) {
    Glyph& glyph = glyphs[c];
    if (glyph.made) return glyph;
    // Set before the control code test, so that those characters are remembered as well, with an
    // empty mask and no advance.
    glyph.made = true;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return glyph;  // control codes draw nothing
    const QChar character(static_cast<char16_t>(c));
    const QFontMetrics metrics(font);
    glyph.advance = metrics.horizontalAdvance(character);
    glyph.left = -PAD;
    glyph.width = glyph.advance + 2 * PAD;
    glyph.height = metrics.height();
    QImage cell(glyph.width, glyph.height, QImage::Format_ARGB32_Premultiplied);
    cell.fill(0);
    {
        QPainter painter(&cell);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // drawText takes the baseline, so ascent puts the top of the line at row 0, and PAD
        // cancels glyph.left.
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

void TextOverlay::Stamp(const char* text, int x, int y, uint32_t colour) {
    int pen = x;
    for (const char* p = text; *p; ++p) {
        // Where char is signed, Latin-1 codes from 0x80 up would otherwise be negative.
        const Glyph& glyph = GlyphOf(static_cast<uint8_t>(*p));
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
                    // Only pixels really written count, so the rectangle stays inside the layer
                    // and Clear can trust its bounds.
                    used |= QRect(tx, ty, 1, 1);
                }
            }
        }
        pen += glyph.advance;
    }
}

void TextOverlay::DrawText(const char* text, int x, int y) {
    if (!text) return;
    // The shadow goes first so that the text wins where the two overlap.
    Stamp(text, x + 1, y + 1, SHADOW);
    Stamp(text, x, y, TEXT);
}

void TextOverlay::Clear() {
    if (used.isEmpty()) return;
    // QRect's bottom() is the last row inside the rectangle, hence the <=.
    for (int row = used.top(); row <= used.bottom(); ++row)
        std::memset(pixels + static_cast<size_t>(row) * SIZE + used.left(), 0,
                    static_cast<size_t>(used.width()) * 4);
    used = QRect();
}
