#include "session/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/frame_texture.h"
#include "platform/png_file.h"

bool SaveScreenshot(const FrameTexture* texture, const char* path, Console& console) {
    constexpr int W = SCREENSHOT_WIDTH, H = SCREENSHOT_HEIGHT;
    std::vector<uint32_t> image(static_cast<size_t>(W) * H, 0xFF000000u);
    if (texture && texture->storage && texture->format == TextureFormat::R5G6B5) {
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
    char stem[256];
    std::snprintf(stem, sizeof stem, "%s/%s-%04d%02d%02d-%02d%02d%02d", SCREENSHOTS_FOLDER, romSet,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string path = std::string(stem) + ".png";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = std::string(stem) + "-" + std::to_string(n) + ".png";
    return path;
}
