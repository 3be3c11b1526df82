#include "host/video/presenter.h"

#include <cstdlib>

// Stand-in presenter until the real one lands: textures live in plain memory and nothing is
// shown.
bool FrameTexture::Lock(int& pitchOut, void*& pixelsOut) {
    if (!storage) return false;
    pitch = width * (format == TextureFormat::R5G6B5 ? 2 : 4);
    pixels = storage;
    pitchOut = pitch;
    pixelsOut = pixels;
    return true;
}

void FrameTexture::Unlock() {}

bool Presenter::CreateDevice(int w, int h, App* a, bool full) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    app = a;
    fullScreen = full;
    textDrawn = false;
    return true;
}

bool Presenter::RecreateDevice(int w, int h, App* a, bool full) { return CreateDevice(w, h, a, full); }

FrameTexture* Presenter::CreateFrameTexture(int w, int h, TextureFormat format) {
    auto* t = new FrameTexture();
    int pw = 1, ph = 1;
    while (pw < w) pw <<= 1;
    while (ph < h) ph <<= 1;
    t->width = pw;
    t->height = ph;
    t->pictureWidth = w;
    t->pictureHeight = h;
    t->format = format;
    t->storage = std::calloc(static_cast<size_t>(pw) * ph, format == TextureFormat::R5G6B5 ? 2 : 4);
    return t;
}

void Presenter::ReleaseFrameTexture(FrameTexture* texture) {
    if (!texture) return;
    std::free(texture->storage);
    delete texture;
}

void Presenter::DrawTexture(FrameTexture*, bool, bool) {}
void Presenter::DrawText(const char*, int, int) { textDrawn = true; }
void Presenter::EndFrame() { textDrawn = false; }
Presenter::~Presenter() = default;
