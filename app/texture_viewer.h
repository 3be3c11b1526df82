#pragma once
#include <QImage>

#include "app/debug_tool_window.h"
#include "debug/texture_picture.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Texture memory as a picture: where the texels start, the texture's width and height, the
// texel format (4-, 8- or 16-bit), the palette and the bank of 4-bit texels, the tiled layout
// and its tile map, all chosen in the window; zoomed 1x to 8x (each texel a square of pixels),
// and beside it the 256 colours of the palette chosen (the bank of 4-bit texels outlined).
class TextureViewer : public DebugToolWindow {
public:
    TextureViewer(BoardSource source, QWidget* parent);
    // What the picture shows (the fields as chosen), and the picture itself.
    TextureView View() const;
    void SetView(const TextureView& view);
    const QImage& Picture() const { return picture; }
    // The palette view: 16 x 16 swatches, entry n at column n % 16, row n / 16.
    const QImage& PaletteImage() const { return paletteImage; }
    int Zoom() const;

protected:
    void Update(BoardMachine* board) override;

private:
    QLineEdit* texels;
    QComboBox* width;
    QComboBox* height;
    QComboBox* format;
    QSpinBox* palette;
    QSpinBox* bank;
    QCheckBox* tiled;
    QLineEdit* tileMap;
    QComboBox* zoom;
    QLabel* shown;
    QLabel* paletteShown;
    QImage picture;
    QImage paletteImage;
};
