#include "host/video/presenter.h"

#include <algorithm>

Presenter::Presenter() = default;

Presenter::~Presenter() { ReleaseDevice(); }

bool Presenter::Showing() const { return view && visible; }

bool Presenter::CreateDevice(int w, int h, PictureView* v, bool full) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    view = v;
    fullScreen = full;
    // The mouse cursor is hidden over the picture in full screen and shown in a window.
    if (view) view->HideCursor(full);
    if (overlay) overlay->Clear();
    textDrawn = false;
    return true;
}

void Presenter::ReleaseDevice() {
    if (viewHasPicture && view) view->Clear();
    viewHasPicture = false;
}

bool Presenter::RecreateDevice(int w, int h, PictureView* v, bool full) {
    ReleaseDevice();
    return CreateDevice(w, h, v, full);
}

FrameTexture* Presenter::CreateFrameTexture(int w, int h, TextureFormat format) {
    return CreateFrameTextureMemory(w, h, format);
}

void Presenter::ReleaseFrameTexture(FrameTexture* texture) { ReleaseFrameTextureMemory(texture); }

void Presenter::DrawTexture(FrameTexture* texture) {
    if (!texture || !Showing()) return;
    PictureSource source;
    source.width = texture->pictureWidth;
    source.height = texture->pictureHeight;
    source.rgb565 = texture->format == TextureFormat::R5G6B5;
    // The machine's framebuffer itself when the texture names it, else the texture's pixels.
    source.pixels = texture->source ? texture->source : texture->storage;
    source.pitch = texture->source ? texture->sourcePitch : texture->StoragePitch();
    if (!source.pixels) return;

    QRect area = view->Area();
    if (fullScreen && width >= 1 && height >= 1) {
        const QSize limit(std::min(area.width(), static_cast<int>(width)),
                          std::min(area.height(), static_cast<int>(height)));
        area = QRect(area.x() + (area.width() - limit.width()) / 2,
                     area.y() + (area.height() - limit.height()) / 2, limit.width(), limit.height());
    }
    const QRect place = PictureRect(area, QSize(source.width, source.height), picture);
    if (place.isEmpty()) return;
    if (place.size() != shown.size()) {
        // The view keeps the old image alive until it is handed the new one.
        shown = QImage(place.size(), QImage::Format_RGB32);
        shownPixels = reinterpret_cast<uint32_t*>(shown.bits());
    }
    shownRect = place;
    scaler.Draw(source, shownPixels, place.width(), place.height(), picture.filter, picture.bloom);
}

void Presenter::DrawText(const char* text, int x, int y) {
    if (Showing() && text) {
        // Made with the first line: a run that shows none never loads a font.
        if (!overlay) overlay = std::make_unique<TextOverlay>();
        // The first line of a frame takes the place of the last frame's lines.
        if (!textDrawn) overlay->Clear();
        overlay->DrawText(text, x, y);
    }
    textDrawn = true;
}

void Presenter::EndFrame() {
    if (Showing() && !shown.isNull()) {
        const bool text = textDrawn && overlay;
        view->ShowPicture(shown, shownRect, text ? overlay->Image() : QImage(),
                          text ? overlay->Used() : QRect());
        viewHasPicture = true;
    }
    textDrawn = false;
}
