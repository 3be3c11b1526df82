#pragma once
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>

#include "core/frame_texture.h"
#include "host/video/picture_scaler.h"
#include "host/video/picture_settings.h"
#include "host/video/text_overlay.h"

// The widget a presenter shows the picture in: its area, the picture at its place with the
// part of the text layer that holds text, black without a picture, and the mouse cursor.
class PictureView {
public:
    virtual QRect Area() const = 0;
    virtual void ShowPicture(const QImage& picture, const QRect& place, const QImage& overlay,
                             const QRect& overlayUsed) = 0;
    virtual void Clear() = 0;
    virtual void HideCursor(bool hidden) = 0;

protected:
    ~PictureView() = default;
};

// Shows the emulated screen in the main window's view on Qt's raster path. DrawTexture turns
// the frame (straight from the machine's framebuffer when the texture names it) into the
// pixels of the picture's place in the view, as the picture settings say: shape, whole-number
// scaling, the filter; the view paints them as they are, with black bars around. DrawText
// writes a status line into a 256x256 layer stretched over the picture, where only drawn text
// shows. EndFrame hands both to the view. In full screen, width x height (when not 0) is the
// largest place the picture takes, centred on the screen. Without a view, or with `visible`
// off (--headless), nothing is shown, so nothing is drawn either. Nothing is allocated per
// frame, only when a size changes.
class Presenter {
public:
    PictureView* view = nullptr;
    bool visible = true;
    float width = 0;
    float height = 0;
    bool fullScreen = false;
    bool textDrawn = false;
    PictureSettings picture;

    bool CreateDevice(int width, int height, PictureView* view, bool fullScreen);
    bool RecreateDevice(int width, int height, PictureView* view, bool fullScreen);
    FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format);
    void ReleaseFrameTexture(FrameTexture* texture);
    void DrawTexture(FrameTexture* texture);
    void DrawText(const char* text, int x, int y);
    void EndFrame();

    // The picture as last drawn and where in the view it goes; for tests and benchmarks.
    const QImage& Shown() const { return shown; }
    QRect ShownRect() const { return shownRect; }

    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

private:
    bool Showing() const;
    void ReleaseDevice();

    PictureScaler scaler;
    std::unique_ptr<TextOverlay> overlay;
    QImage shown;                     // 0xFFRRGGBB, the size of shownRect
    uint32_t* shownPixels = nullptr;  // its pixels, written in place
    QRect shownRect;
    bool viewHasPicture = false;
};
