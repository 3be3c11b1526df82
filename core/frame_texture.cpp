/*
 * Allocates zeroed pixel memory with power-of-two sides, lends it out through Lock, and frees it
 * together with its descriptor.
 */
#include "core/frame_texture.h"

#include <cstdlib>

bool FrameTexture::Lock(int& pitchOut, void*& pixelsOut) {
    // On failure the outputs and the last lock's fields stay unchanged.
    if (!storage) return false;
    pitch = StoragePitch();
    pixels = storage;
    pitchOut = pitch;
    pixelsOut = pixels;
    return true;
}

void FrameTexture::Unlock() {}

FrameTexture* CreateFrameTextureMemory(int w, int h, TextureFormat format) {
    if (w <= 0 || h <= 0) return nullptr;
    auto* t = new FrameTexture();
    // The smallest powers of two that hold the picture: 320 x 224 gives 512 x 256, so uScale is
    // 0.625 and vScale 0.875.
    int pw = 1, ph = 1;
    while (pw < w) pw <<= 1;
    while (ph < h) ph <<= 1;
    t->width = pw;
    t->height = ph;
    t->pictureWidth = w;
    t->pictureHeight = h;
    t->format = format;
    // Exactly the picture: the padding beyond it is never sampled.
    t->uScale = static_cast<float>(w) / static_cast<float>(pw);
    t->vScale = static_cast<float>(h) / static_cast<float>(ph);
    t->storage = std::calloc(static_cast<size_t>(pw) * ph, format == TextureFormat::R5G6B5 ? 2 : 4);
    if (!t->storage) {
        delete t;
        return nullptr;
    }
    return t;
}

void ReleaseFrameTextureMemory(FrameTexture* texture) {
    if (!texture) return;
    std::free(texture->storage);
    delete texture;
}
