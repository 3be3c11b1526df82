#include "host/video/screenshot.h"

#include <QImage>

// Stand-in until the frame texture can be read back: a black picture.
bool SaveScreenshot(Machine*, const char* path) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image.save(path, "PNG");
}
