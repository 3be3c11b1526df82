#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/console.h"

struct FrameTexture;

// The 8-bit channels of an RGB565 pixel by bit replication ((v<<3)|(v>>2) for 5 bits,
// (v<<2)|(v>>4) for 6 bits), as 0xFFRRGGBB.
inline uint32_t WidenRgb565(uint16_t p) {
    uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// The picture on screen is kept at this size, the board's screen.
constexpr int SCREENSHOT_WIDTH = 320;
constexpr int SCREENSHOT_HEIGHT = 240;
constexpr size_t PICTURE_PIXELS = static_cast<size_t>(SCREENSHOT_WIDTH) * SCREENSHOT_HEIGHT;

// A picture where a frame texture or the machine holds it: RGB565 rows `pitch` bytes apart,
// at most SCREENSHOT_WIDTH x SCREENSHOT_HEIGHT.
struct PictureRows {
    const uint8_t* pixels = nullptr;
    size_t pitch = 0;
    int width = 0, height = 0;
};
// The picture kept at the kept size (PICTURE_PIXELS), black around it; all black without one.
void CopyPictureRows(const PictureRows& from, uint16_t* to);
// Whether a kept picture is what CopyPictureRows makes of `from`.
bool SamePicture(const PictureRows& from, const uint16_t* kept);

// Writes the picture on screen, the frame texture as the last rendered frame filled it, as a
// 320x240 PNG (black without a frame texture); false, after a console line, when the file
// cannot be written (an old file is kept).
bool SaveScreenshot(const FrameTexture* texture, const char* path, Console& console = StandardErrorConsole());

// Where the screenshot hotkey writes: SCREENSHOTS/<romset>-<YYYYMMDD>-<HHMMSS>.png for the
// local time given, or with "-2", "-3", ... before ".png" when that file is there already.
constexpr const char* SCREENSHOTS_FOLDER = "SCREENSHOTS";
std::string NewScreenshotPath(const char* romSet, const std::tm& localTime);
