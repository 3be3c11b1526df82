#pragma once
#include <cstdint>

class App;

enum class TextureFormat { R5G6B5, A8R8G8B8 };

// A picture source padded to powers of two, with the extents of the picture inside it.
struct FrameTexture {
    int width = 0;          // padded size
    int height = 0;
    int pictureWidth = 0;   // the picture inside it
    int pictureHeight = 0;
    TextureFormat format = TextureFormat::R5G6B5;
    float uScale = 1.0f;
    float vScale = 1.0f;
    int pitch = 0;          // of the last successful lock
    void* pixels = nullptr; // of the last successful lock
    void* storage = nullptr;

    bool Lock(int& pitchOut, void*& pixelsOut);
    void Unlock();
};

struct PresenterImpl;

// Shows the emulated screen in the main window's view.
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

    ~Presenter();

private:
    PresenterImpl* impl = nullptr;
};
