#pragma once
#include <QRect>
#include <QSize>

// How each emulated pixel is drawn at the picture's size.
enum class PictureFilter {
    Sharp,      // each emulated pixel a block, unfiltered
    Smooth,     // bilinear
    Scanlines,  // sharp, the lower third of every emulated row darkened (from 2x up)
    Crt,        // scanlines over an aperture grille of red, green and blue stripes (from 2x up)
};

// How the emulated screen fills the place it is shown in.
struct PictureSettings {
    bool stretch = false;       // false: keep the 4:3 shape of the board's monitor
    bool integerScale = false;  // whole multiples of the picture's size only
    PictureFilter filter = PictureFilter::Sharp;
    bool bloom = true;  // Crt: bright lines spread a little into the dark rows between them

    bool operator==(const PictureSettings&) const = default;
};

// Where a picture of `picture` pixels goes inside `area`: as large as the settings allow,
// centred, the rest of the area left to black bars. An area smaller than one whole multiple
// still shows the whole picture, scaled down to fit.
QRect PictureRect(const QRect& area, const QSize& picture, const PictureSettings& settings);
