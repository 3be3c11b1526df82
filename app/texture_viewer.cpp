/*
 * Draws a chosen stretch of texture memory as an enlarged picture, with its palette beside it. The
 * form fields are the only store of the settings: View collects them into a TextureView, SetView
 * spreads one over them, and a change by the user calls Refresh. Update takes the current view,
 * has the texels and the palette decoded to 16-bit colours, and keeps both as images at their
 * unzoomed size; only the copies put in the labels are scaled.
 */
#include "app/texture_viewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSpinBox>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "board/board_regions.h"

namespace {

// An offset into texture memory; a processor address in it counts from its start.
uint32_t TextureOffset(const QLineEdit* edit) {
    uint32_t a = 0;
    // Text that does not parse counts as offset 0.
    if (!ParseAddress(edit->text(), nullptr, a)) return 0;
    // The region's first address plus 0x20000 gives 0x20000, the same as typing the offset itself.
    // This comes before the size check, which turns what is still out of range into 0.
    if (a >= TEXTURE_MEMORY_REGION.first && a <= TEXTURE_MEMORY_REGION.last) a -= TEXTURE_MEMORY_REGION.first;
    return a < TEXTURE_MEMORY_SIZE ? a : 0;
}

// Offers the powers of two from 8 to 1024. The number is stored as item data, which View and
// SetView use instead of the text.
QComboBox* Sides(QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (int side = 8; side <= 1024; side *= 2) box->addItem(QString::number(side), side);
    box->setCurrentIndex(box->findData(256));
    return box;
}

}  // namespace

TextureViewer::TextureViewer(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Texture Memory", parent) {
    texels = new QLineEdit("0x20000", this);
    texels->setObjectName("texels");
    width = Sides(this);
    width->setObjectName("width");
    height = Sides(this);
    height->setObjectName("height");
    format = new QComboBox(this);
    format->setObjectName("format");
    // The item data goes into texelFormat as it is, and Update tests for 0 to outline the bank;
    // the order of the items is free, the values are not.
    format->addItem("4-bit palette index", 0);
    format->addItem("8-bit palette index", 1);
    format->addItem("16-bit RGB565", 2);
    palette = new QSpinBox(this);
    palette->setObjectName("palette");
    palette->setRange(0, 8191);
    bank = new QSpinBox(this);
    bank->setObjectName("bank");
    // Sixteen banks of 16 entries cover the 256 colours: bank 3 is entries 48 to 63.
    bank->setRange(0, 15);
    tiled = new QCheckBox("tiled, tile map at", this);
    tiled->setObjectName("tiled");
    tileMap = new QLineEdit("0", this);
    tileMap->setObjectName("tileMap");
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(tiled);
    tiles->addWidget(tileMap);

    zoom = new QComboBox(this);
    zoom->setObjectName("zoom");
    for (int z : {1, 2, 4, 8}) zoom->addItem(QString("%1x").arg(z), z);
    paletteShown = new QLabel(this);
    paletteShown->setObjectName("paletteView");

    auto* form = new QFormLayout;
    form->addRow("Texels at (texture memory offset)", texels);
    form->addRow("Width", width);
    form->addRow("Height", height);
    form->addRow("Format", format);
    form->addRow("Palette (1 KB units)", palette);
    form->addRow("Bank of 4-bit texels", bank);
    form->addRow(tiles);
    form->addRow("Zoom", zoom);
    form->addRow("Palette", paletteShown);

    shown = new QLabel(this);
    shown->setObjectName("picture");
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(shown);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(scroll, 1);
    resize(980, 560);

    // Connected last, so that filling the fields above does not call Refresh on a half-built
    // window.
    for (QComboBox* box : {width, height, format, zoom})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    for (QSpinBox* box : {palette, bank}) connect(box, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    // editingFinished waits for Enter or loss of focus, so a half-typed address is not used.
    for (QLineEdit* edit : {texels, tileMap})
        connect(edit, &QLineEdit::editingFinished, this, [this] { Refresh(); });
    connect(tiled, &QCheckBox::toggled, this, [this] { Refresh(); });
}

TextureView TextureViewer::View() const {
    TextureView view;
    view.texelOffset = TextureOffset(texels);
    view.width = uint32_t(width->currentData().toInt());
    view.height = uint32_t(height->currentData().toInt());
    view.texelFormat = uint8_t(format->currentData().toInt());
    view.paletteIndex = uint32_t(palette->value());
    view.paletteBank = uint8_t(bank->value());
    view.tiled = tiled->isChecked();
    view.tileMapOffset = TextureOffset(tileMap);
    return view;
}

// Width and height must be sides the boxes offer: 48 is not found, leaves the box without a
// choice, and View then reads 0.
void TextureViewer::SetView(const TextureView& view) {
    texels->setText(HexWord(view.texelOffset));
    width->setCurrentIndex(width->findData(int(view.width)));
    height->setCurrentIndex(height->findData(int(view.height)));
    format->setCurrentIndex(format->findData(int(view.texelFormat)));
    palette->setValue(int(view.paletteIndex));
    bank->setValue(view.paletteBank);
    tiled->setChecked(view.tiled);
    tileMap->setText(HexWord(view.tileMapOffset));
    // Needed although most fields refresh by signal: setText does not emit editingFinished, so a
    // view that differs only in an offset would otherwise not be redrawn.
    Refresh();
}

int TextureViewer::Zoom() const { return zoom->currentData().toInt(); }

void TextureViewer::Update(BoardMachine* board) {
    // Only the labels change here; Picture and PaletteImage go on returning what was last drawn.
    if (!board || !board->memory.textureMemory) {
        shown->setText("No romset running");
        shown->adjustSize();
        paletteShown->clear();
        return;
    }
    const TextureView view = View();
    const std::vector<uint16_t> pixels =
        TexturePicture(board->memory.textureMemory.get(), TEXTURE_MEMORY_SIZE, view);
    // This QImage constructor only wraps the vector's memory, which is gone when the function
    // returns; copy gives the picture its own. A line is width * 2 bytes, two for each texel.
    picture = QImage(reinterpret_cast<const uchar*>(pixels.data()), int(view.width), int(view.height),
                     int(view.width * 2), QImage::Format_RGB16)
                  .copy();
    // The fast transformation repeats pixels without blending, so texels stay sharp squares: 256 x
    // 256 at 4x becomes 1024 x 1024.
    shown->setPixmap(QPixmap::fromImage(
        picture.scaled(picture.size() * Zoom(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // The scroll area does not resize its widget, so the label must take the size of the new
    // picture for the scroll bars to fit.
    shown->adjustSize();

    // Each entry a swatch of 12 pixels; the 16 entries that 4-bit texels take outlined.
    constexpr int SWATCH = 12;
    const std::vector<uint16_t> colours =
        PaletteColours(board->memory.textureMemory.get(), TEXTURE_MEMORY_SIZE, view.paletteIndex);
    // Sixteen entries of 2 bytes make the 32 bytes of a line; the image reads 256 colours in all
    // and is copied for the same reason as the picture.
    paletteImage =
        QImage(reinterpret_cast<const uchar*>(colours.data()), 16, 16, 32, QImage::Format_RGB16).copy();
    QPixmap swatches = QPixmap::fromImage(paletteImage.scaled(16 * SWATCH, 16 * SWATCH));
    if (view.texelFormat == 0) {
        QPainter painter(&swatches);
        painter.setPen(Qt::white);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -
        // 1. Bank 3 starts at y = 36 with height 11 and covers rows 36 to 47, just its own
        // swatches.
        painter.drawRect(0, view.paletteBank * SWATCH, 16 * SWATCH - 1, SWATCH - 1);
    }
    paletteShown->setPixmap(swatches);
}
