/*
 * Copies, compares and saves the picture on screen, and names the files it is saved to. Kept
 * pictures are tightly packed 320x240 RGB565 with black to the right and below, and the copy and
 * the comparison must agree on that padding. Saving reads the frame texture directly and widens
 * its pixels to 32 bits for the PNG.
 */
#include "session/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/frame_texture.h"
#include "platform/png_file.h"

// Each pixel written once: run-ahead and rewind copy a picture every frame.
void CopyPictureRows(const PictureRows& from, uint16_t* to) {
    // No pixels counts as height 0, so the loop is skipped and the last fill blackens everything.
    const int height = from.pixels ? from.height : 0;
    for (int y = 0; y < height; ++y) {
        uint16_t* row = to + static_cast<size_t>(y) * SCREENSHOT_WIDTH;
        // `pitch` counts bytes while `row` counts pixels, hence the width doubled here. Width and
        // height are not clamped, so they must fit the kept size.
        std::memcpy(row, from.pixels + y * from.pitch, static_cast<size_t>(from.width) * 2);
        std::fill(row + from.width, row + SCREENSHOT_WIDTH, 0);
    }
    // For a picture 224 rows high this clears from pixel 71680 to 76800, the last 16 rows.
    std::fill(to + static_cast<size_t>(height) * SCREENSHOT_WIDTH, to + PICTURE_PIXELS, 0);
}

bool SamePicture(const PictureRows& from, const uint16_t* kept) {
    const int height = from.pixels ? from.height : 0;
    const auto black = [](const uint16_t* p, size_t n) {
        return std::all_of(p, p + n, [](uint16_t c) { return c == 0; });
    };
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = kept + static_cast<size_t>(y) * SCREENSHOT_WIDTH;
        // The margin counts too: stale pixels beside the picture make it differ. At full width the
        // margin is empty, which passes as black.
        if (std::memcmp(row, from.pixels + y * from.pitch, static_cast<size_t>(from.width) * 2) != 0 ||
            !black(row + from.width, static_cast<size_t>(SCREENSHOT_WIDTH - from.width)))
            return false;
    }
    return black(kept + static_cast<size_t>(height) * SCREENSHOT_WIDTH,
                 PICTURE_PIXELS - static_cast<size_t>(height) * SCREENSHOT_WIDTH);
}

bool SaveScreenshot(const FrameTexture* texture, const char* path, Console& console) {
    constexpr int W = SCREENSHOT_WIDTH, H = SCREENSHOT_HEIGHT;
    // Starts opaque black, so whatever the picture does not cover, or a texture of another format,
    // still gives a full-size image.
    std::vector<uint32_t> image(static_cast<size_t>(W) * H, 0xFF000000u);
    if (texture && texture->storage && texture->format == TextureFormat::R5G6B5) {
        // Only the picture's part of the texture is read, but rows are stepped by the texture's
        // full width in pixels.
        const int w = std::min(W, texture->pictureWidth), h = std::min(H, texture->pictureHeight);
        const auto* pixels = static_cast<const uint16_t*>(texture->storage);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image[static_cast<size_t>(y) * W + x] =
                    WidenRgb565(pixels[static_cast<size_t>(y) * texture->width + x]);
    }
    std::string failure;
    if (WritePngFile(path, W, H, image.data(), &failure)) return true;
    console.ReportWriteFailure(path, failure.c_str());
    return false;
}

std::string NewScreenshotPath(const char* romSet, const std::tm& t) {
    // A longer stem is cut at 255 characters; the ending is added afterwards, so it survives.
    char stem[256];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 give 202403.
    std::snprintf(stem, sizeof stem, "%s/%s-%04d%02d%02d-%02d%02d%02d", SCREENSHOTS_FOLDER, romSet,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string path = std::string(stem) + ".png";
    std::error_code error;
    // A failed check answers false and ends the search. The name is only chosen, not reserved, so
    // asking again before writing gives the same one.
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = std::string(stem) + "-" + std::to_string(n) + ".png";
    return path;
}
