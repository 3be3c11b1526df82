#include "host/video/picture_settings.h"

#include <algorithm>

namespace {

// The board's monitor is 4:3 whatever the picture's pixel count.
constexpr int ASPECT_X = 4;
constexpr int ASPECT_Y = 3;

}  // namespace

QRect PictureRect(const QRect& area, const QSize& picture, const PictureSettings& settings) {
    const int aw = area.width(), ah = area.height();
    const int pw = picture.width(), ph = picture.height();
    if (aw <= 0 || ah <= 0 || pw <= 0 || ph <= 0) return QRect(area.topLeft(), QSize(0, 0));
    int w = aw, h = ah;
    int nx = aw / pw, ny = ah / ph;
    // Kept shape: one factor for both axes.
    if (!settings.stretch) nx = ny = std::min(nx, ny);
    if (settings.integerScale && nx >= 1 && ny >= 1) {
        w = nx * pw;
        h = ny * ph;
    } else if (!settings.stretch) {
        // The widest 4:3 rectangle that fits, rounded to the nearest pixel.
        if (static_cast<long long>(aw) * ASPECT_Y > static_cast<long long>(ah) * ASPECT_X)
            w = std::min(aw, (ah * ASPECT_X + ASPECT_Y / 2) / ASPECT_Y);
        else
            h = std::min(ah, (aw * ASPECT_Y + ASPECT_X / 2) / ASPECT_X);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return QRect(area.x() + (aw - w) / 2, area.y() + (ah - h) / 2, w, h);
}
