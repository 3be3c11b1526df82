#include "host/video/presenter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/app.h"
#include "app/main_window.h"
#include "session/screenshot.h"

namespace {

constexpr int OVERLAY_SIZE = 256;

// a * (256 - f) + b * f per 8-bit channel, f in 0..256.
inline uint32_t Lerp32(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ag;
}

// Source index pair and weight for each destination index. Linear: pixel centres map onto
// pixel centres and the edges clamp inside the picture, so nothing outside it is sampled.
struct Axis {
    std::vector<int> i0, i1;
    std::vector<uint16_t> f;
    std::vector<uint16_t> lanes;  // f four times per index: the weights of one pixel's channels
    int src = -1, dst = -1;
    bool linear = false;

    void Map(int source, int destination, bool filter) {
        if (source == src && destination == dst && filter == linear) return;
        src = source, dst = destination, linear = filter;
        i0.resize(destination), i1.resize(destination), f.resize(destination);
        for (int d = 0; d < destination; ++d) {
            double s = (d + 0.5) * source / destination;
            if (!filter) {
                i0[d] = i1[d] = std::min(source - 1, static_cast<int>(s));
                f[d] = 0;
                continue;
            }
            s -= 0.5;
            if (s < 0) s = 0;
            int a = static_cast<int>(s);
            if (a >= source - 1) {
                i0[d] = i1[d] = source - 1;
                f[d] = 0;
                continue;
            }
            i0[d] = a;
            i1[d] = a + 1;
            f[d] = static_cast<uint16_t>((s - a) * 256.0 + 0.5);
        }
        lanes.resize(static_cast<size_t>(destination) * 4);
        for (int d = 0; d < destination; ++d)
            for (int k = 0; k < 4; ++k) lanes[static_cast<size_t>(d) * 4 + k] = f[d];
    }
};

void HorizontalPass(const uint32_t* src, uint32_t* out, const Axis& x) {
    const int n = x.dst;
    const int* i0 = x.i0.data();
    const int* i1 = x.i1.data();
    const uint16_t* f = x.f.data();
    int d = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const uint16_t* lanes = x.lanes.data();
    for (; d + 4 <= n; d += 4) {
        const __m128i a = _mm_set_epi32(static_cast<int>(src[i0[d + 3]]), static_cast<int>(src[i0[d + 2]]),
                                        static_cast<int>(src[i0[d + 1]]), static_cast<int>(src[i0[d]]));
        const __m128i b = _mm_set_epi32(static_cast<int>(src[i1[d + 3]]), static_cast<int>(src[i1[d + 2]]),
                                        static_cast<int>(src[i1[d + 1]]), static_cast<int>(src[i1[d]]));
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + d * 4));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + d * 4 + 8));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wlo)),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wlo));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, whi)),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), whi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + d),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
#endif
    for (; d < n; ++d) out[d] = Lerp32(src[i0[d]], src[i1[d]], f[d]);
}

void VerticalPass(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t f) {
    if (f == 0) {
        std::memcpy(out, a, static_cast<size_t>(n) * 4);
        return;
    }
    int i = 0;
#ifdef __SSE2__
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - f)),
                  w1 = _mm_set1_epi16(static_cast<short>(f));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), w0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), w1));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), w0),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), w1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
#endif
    for (; i < n; ++i) out[i] = Lerp32(a[i], b[i], f);
}

}  // namespace

struct PresenterImpl {
    std::vector<uint32_t> back;  // 0xFFRRGGBB
    int backWidth = 0, backHeight = 0;
    bool viewShowsBack = false;

    std::vector<uint32_t> source;    // the texture's picture as 32-bit pixels
    std::vector<uint32_t> rows[2];   // horizontally scaled source rows, by row parity
    std::vector<uint32_t> filtered;  // one back-buffer row of the alpha-tested texture
    int rowOf[2] = {-1, -1};
    Axis axes[2][2];  // [picture, overlay][x, y]: kept so alternating sources do not remap
    Axis* xp = &axes[0][0];
    Axis* yp = &axes[0][1];

    FrameTexture* overlayTexture = nullptr;
    QImage overlaySurface;  // text as drawn; 0 where nothing was drawn
    std::vector<uint8_t> overlayRowUsed;
    QFont font;

    const uint32_t* Row(int sourceRow, const uint32_t* src, int pitch) {
        int slot = sourceRow & 1;
        if (rowOf[slot] != sourceRow) {
            HorizontalPass(src + static_cast<size_t>(sourceRow) * pitch, rows[slot].data(), *xp);
            rowOf[slot] = sourceRow;
        }
        return rows[slot].data();
    }

    void Prepare(int sw, int sh, bool linear, int slot) {
        xp = &axes[slot][0];
        yp = &axes[slot][1];
        xp->Map(sw, backWidth, linear);
        yp->Map(sh, backHeight, linear);
        for (auto& r : rows) r.resize(static_cast<size_t>(backWidth) + 4);
        filtered.resize(static_cast<size_t>(backWidth) + 4);
        rowOf[0] = rowOf[1] = -1;
    }

    // Stretches the picture over the whole back buffer.
    void ScaleOpaque(const uint32_t* src, int sw, int sh, int pitch, bool linear) {
        Prepare(sw, sh, linear, 0);
        const Axis& y = *yp;
        for (int dy = 0; dy < backHeight; ++dy) {
            const uint32_t* a = Row(y.i0[dy], src, pitch);
            const uint32_t* b = y.f[dy] ? Row(y.i1[dy], src, pitch) : a;
            VerticalPass(a, b, back.data() + static_cast<size_t>(dy) * backWidth, backWidth, y.f[dy]);
        }
    }

    // Stretches an ARGB texture over the back buffer, drawing a filtered pixel only where
    // its alpha is 127 or less. rowUsed marks source rows holding any such pixel.
    void ScaleAlphaTested(const uint32_t* src, int sw, int sh, int pitch, bool linear,
                          const uint8_t* rowUsed) {
        Prepare(sw, sh, linear, 1);
        const Axis& y = *yp;
        for (int dy = 0; dy < backHeight; ++dy) {
            const int r0 = y.i0[dy], r1 = y.i1[dy];
            if (rowUsed && !rowUsed[r0] && !(y.f[dy] && rowUsed[r1])) continue;
            const uint32_t* a = Row(r0, src, pitch);
            const uint32_t* b = Row(r1, src, pitch);
            VerticalPass(a, b, filtered.data(), backWidth, y.f[dy]);
            const uint32_t* p = filtered.data();
            uint32_t* out = back.data() + static_cast<size_t>(dy) * backWidth;
            for (int dx = 0; dx < backWidth; ++dx)
                out[dx] = (p[dx] >> 24) <= 127 ? p[dx] | 0xFF000000u : out[dx];
        }
    }
};

Presenter::Presenter() : impl(std::make_unique<PresenterImpl>()) {}

Presenter::~Presenter() { ReleaseDevice(); }

bool Presenter::Shown() const { return app && app->window && !app->headless; }

bool Presenter::CreateDevice(int w, int h, App* a, bool full) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    app = a;
    fullScreen = full;
    // The mouse cursor is hidden over the picture in full screen and shown in a window.
    if (app && app->window) {
        if (full)
            app->window->View()->setCursor(Qt::BlankCursor);
        else
            app->window->View()->unsetCursor();
    }
    impl->overlayTexture = CreateFrameTexture(OVERLAY_SIZE, OVERLAY_SIZE, TextureFormat::A8R8G8B8);
    impl->overlaySurface = QImage(OVERLAY_SIZE, OVERLAY_SIZE, QImage::Format_ARGB32_Premultiplied);
    impl->overlaySurface.fill(0);
    impl->overlayRowUsed.assign(OVERLAY_SIZE, 0);
    // The default font, unsmoothed so that a pixel is text or not; sized for the 15-pixel
    // lines the status display uses.
    impl->font = QFont();
    impl->font.setPixelSize(12);
    impl->font.setStyleStrategy(QFont::NoAntialias);
    textDrawn = false;
    return impl->overlayTexture != nullptr;
}

void Presenter::ReleaseDevice() {
    if (impl->viewShowsBack && app && app->window) app->window->View()->Clear();
    impl->viewShowsBack = false;
    ReleaseFrameTexture(impl->overlayTexture);
    impl->overlayTexture = nullptr;
    impl->overlaySurface = QImage();
}

bool Presenter::RecreateDevice(int w, int h, App* a, bool full) {
    ReleaseDevice();
    return CreateDevice(w, h, a, full);
}

FrameTexture* Presenter::CreateFrameTexture(int w, int h, TextureFormat format) {
    return CreateFrameTextureMemory(w, h, format);
}

void Presenter::ReleaseFrameTexture(FrameTexture* texture) { ReleaseFrameTextureMemory(texture); }

void Presenter::DrawTexture(FrameTexture* texture, bool alphaTest, bool linearFilter) {
    if (!texture || !texture->storage || !Shown()) return;
    ScreenView* view = app->window->View();
    const int bw = std::max(1, view->width()), bh = std::max(1, view->height());
    if (bw != impl->backWidth || bh != impl->backHeight) {
        // The view may still hold the old buffer: take it back before it goes.
        if (impl->viewShowsBack) view->Clear();
        impl->viewShowsBack = false;
        impl->back.assign(static_cast<size_t>(bw) * bh, 0xFF000000u);
        impl->backWidth = bw;
        impl->backHeight = bh;
    }
    const int sw = texture->pictureWidth, sh = texture->pictureHeight;
    if (texture->format == TextureFormat::R5G6B5) {
        impl->source.resize(static_cast<size_t>(sw) * sh);
        const auto* pixels = static_cast<const uint16_t*>(texture->storage);
        for (int row = 0; row < sh; ++row)
            for (int col = 0; col < sw; ++col)
                impl->source[static_cast<size_t>(row) * sw + col] =
                    WidenRgb565(pixels[static_cast<size_t>(row) * texture->width + col]);
        if (alphaTest) return;  // opaque pixels never pass the alpha test
        impl->ScaleOpaque(impl->source.data(), sw, sh, sw, linearFilter);
    } else {
        const auto* pixels = static_cast<const uint32_t*>(texture->storage);
        if (alphaTest) {
            const uint8_t* used = texture == impl->overlayTexture ? impl->overlayRowUsed.data() : nullptr;
            impl->ScaleAlphaTested(pixels, sw, sh, texture->width, linearFilter, used);
        } else {
            impl->ScaleOpaque(pixels, sw, sh, texture->width, linearFilter);
        }
    }
}

void Presenter::DrawText(const char* text, int x, int y) {
    if (Shown() && impl->overlayTexture && text) {
        QImage& surface = impl->overlaySurface;
        if (!textDrawn) surface.fill(0);
        QPainter painter(&surface);
        painter.setFont(impl->font);
        const int baseline = y + QFontMetrics(impl->font).ascent();
        const QString line = QString::fromLatin1(text);
        painter.setPen(QColor(0, 0, 1));
        painter.drawText(x + 1, baseline + 1, line);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(x, baseline, line);
    }
    textDrawn = true;
}

void Presenter::EndFrame() {
    if (textDrawn && Shown() && impl->overlayTexture) {
        // Drawn text keeps its colour with alpha 0; everywhere else is 0xFF000000, which the
        // alpha test drops. The surface is cleared for the next frame.
        QImage& surface = impl->overlaySurface;
        auto* texels = static_cast<uint32_t*>(impl->overlayTexture->storage);
        const int texturePitch = impl->overlayTexture->width;
        for (int row = 0; row < OVERLAY_SIZE; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(surface.scanLine(row));
            uint32_t* out = texels + static_cast<size_t>(row) * texturePitch;
            uint8_t used = 0;
            for (int col = 0; col < OVERLAY_SIZE; ++col) {
                uint32_t p = line[col] & 0xFFFFFF;
                if (p == 0) p = 0xFF000000u;
                used |= (p >> 24) == 0;
                out[col] = p;
                line[col] = 0;
            }
            impl->overlayRowUsed[row] = used;
        }
        DrawTexture(impl->overlayTexture, true, true);
    }
    if (Shown() && impl->backWidth > 0) {
        QImage image(reinterpret_cast<const uchar*>(impl->back.data()), impl->backWidth, impl->backHeight,
                     impl->backWidth * 4, QImage::Format_RGB32);
        app->window->View()->ShowImage(image);
        impl->viewShowsBack = true;
    }
    textDrawn = false;
}

const uint32_t* Presenter::BackBuffer(int& widthOut, int& heightOut) const {
    widthOut = impl->backWidth;
    heightOut = impl->backHeight;
    return impl->back.empty() ? nullptr : impl->back.data();
}
