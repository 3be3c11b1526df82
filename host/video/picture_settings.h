#pragma once
#include <QRect>
#include <QSize>

// How the emulated screen fills the place it is shown in.
struct PictureSettings {
    bool stretch = false;       // false: keep the 4:3 shape of the board's monitor
    bool integerScale = false;  // whole multiples of the picture's size only
    bool smooth = false;        // bilinear filtering; false: sharp, each emulated pixel a block

    bool operator==(const PictureSettings&) const = default;
};

// Where a picture of `picture` pixels goes inside `area`: as large as the settings allow,
// centred, the rest of the area left to black bars. An area smaller than one whole multiple
// still shows the whole picture, scaled down to fit.
QRect PictureRect(const QRect& area, const QSize& picture, const PictureSettings& settings);
