#pragma once
#include <cstdint>

enum class TextureFormat { R5G6B5, A8R8G8B8 };

// A picture in plain memory, padded to powers of two, with the extents of the picture inside
// it: the machine fills it at the end of a rendered frame and the front end shows it. Rows
// are `width` pixels apart; a presenter samples exactly the picture, so uScale and vScale are
// picture / padded size.
struct FrameTexture {
    int width = 0;  // padded size
    int height = 0;
    int pictureWidth = 0;  // the picture inside it
    int pictureHeight = 0;
    TextureFormat format = TextureFormat::R5G6B5;
    float uScale = 1.0f;
    float vScale = 1.0f;
    int pitch = 0;           // of the last successful lock
    void* pixels = nullptr;  // of the last successful lock
    void* storage = nullptr;
    // The picture where the machine keeps it, set with each finished frame (rows sourcePitch
    // bytes apart, in the texture's format) and valid until the machine runs again; null when
    // it has none. A host that reads the picture there clears `fill`, and the machine then
    // leaves the texture's own pixels as they are.
    const void* source = nullptr;
    int sourcePitch = 0;
    bool fill = true;

    bool Lock(int& pitchOut, void*& pixelsOut);
    void Unlock();
    int StoragePitch() const { return width * (format == TextureFormat::R5G6B5 ? 2 : 4); }
};

// A zero-filled texture of at least width x height pixels; null for an empty size or when
// the memory cannot be had. Released with ReleaseFrameTextureMemory.
FrameTexture* CreateFrameTextureMemory(int width, int height, TextureFormat format);
void ReleaseFrameTextureMemory(FrameTexture* texture);
