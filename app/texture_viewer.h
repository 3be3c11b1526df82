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
// and its tile map, all chosen in the window.
class TextureViewer : public DebugToolWindow {
public:
    TextureViewer(BoardSource source, QWidget* parent);
    // What the picture shows (the fields as chosen), and the picture itself.
    TextureView View() const;
    void SetView(const TextureView& view);
    const QImage& Picture() const { return picture; }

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
    QLabel* shown;
    QImage picture;
};
