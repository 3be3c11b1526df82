#pragma once
#include <cstdint>
#include <memory>

#include "core/frame_texture.h"

class App;

struct PresenterImpl;

// Shows the emulated screen in the main window's view on Qt's raster path. DrawTexture
// stretches a texture over the back buffer (the view's size) with bilinear filtering;
// DrawText writes into a 256x256 overlay that EndFrame stretches on top, where only drawn
// text passes the alpha test; EndFrame hands the back buffer to the view. Under --headless
// nothing is shown, so nothing is scaled or drawn either.
class Presenter {
public:
    App* app = nullptr;
    float width = 0;
    float height = 0;
    bool fullScreen = false;
    bool textDrawn = false;

    bool CreateDevice(int width, int height, App* app, bool fullScreen);
    bool RecreateDevice(int width, int height, App* app, bool fullScreen);
    FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format);
    void ReleaseFrameTexture(FrameTexture* texture);
    void DrawTexture(FrameTexture* texture, bool alphaTest, bool linearFilter);
    void DrawText(const char* text, int x, int y);
    void EndFrame();

    // The back buffer as last drawn (0xFFRRGGBB pixels); for tests and benchmarks.
    const uint32_t* BackBuffer(int& widthOut, int& heightOut) const;

    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

private:
    std::unique_ptr<PresenterImpl> impl;
    bool Shown() const;
    void ReleaseDevice();
};
