#include "session/screenshot.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/frame_texture.h"
#include "host/platform/png_file.h"

bool SaveScreenshot(const FrameTexture* texture, const char* path) {
    constexpr int W = 320, H = 240;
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
    ReportWriteFailure(path, failure.c_str());
    return false;
}
