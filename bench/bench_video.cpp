// Drawing engine speed: pixels per second of each span-loop family on command mixes like a
// game's, and the cost of one RenderFrame of a busy list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_window.h"
#include "board/board_machine.h"
#include "board/board_memory.h"
#include "core/host.h"
#include "host/video/presenter.h"
#include "tests/video/video_draw_record.h"
#include "video/blitter.h"
#include "video/video_controller.h"

namespace {

// A board drawing into texture and frame memory of our own.
struct Memory {
    std::unique_ptr<BoardMachine> board = std::make_unique<BoardMachine>();
    std::vector<uint8_t> texture = std::vector<uint8_t>(TEXTURE_MEMORY_SIZE + TEXTURE_MEMORY_SLACK);
    std::vector<uint8_t> frame = std::vector<uint8_t>(FRAME_MEMORY_SIZE);

    Memory() {
        // Textures with about a quarter of their texels transparent (value 0 / key colour 0),
        // in runs, as sprite art has; palettes of assorted colours.
        std::mt19937 rng(7);
        for (uint32_t i = 0x20000; i < 0x600000; ++i) {
            uint32_t v = rng();
            texture[i] = (i & 0x38) == 0 ? 0 : static_cast<uint8_t>(v | 1);
        }
        for (uint32_t i = 0; i < 256 * 8; ++i) {
            uint32_t c = (rng() & 0xFFFFFF) | 0x080808;
            std::memcpy(&texture[0x700000 + i * 4], &c, 4);
        }
        std::memcpy(&texture[0x700000], "\0\0\0\0", 4);  // entry 0: the key colour (black)
        // Tile map for a 512x256 tiled texture: 64x32 tiles from a set of 256.
        for (uint32_t i = 0; i < 64 * 32; ++i) {
            uint16_t tile = static_cast<uint16_t>(rng() & 0xFF);
            std::memcpy(&texture[0x680000 + i * 2], &tile, 2);
        }
        board->video.Attach(texture.data(), frame.data());
    }
};

Memory& Mem() {
    static Memory memory;
    return memory;
}

constexpr uint32_t PALETTE = 0x700000 / 1024;

// A mix of sprites: 64x64 textures drawn at 1:1 and slightly scaled, over the screen area.
std::vector<Record> SpriteMix(uint32_t flags, uint32_t format, uint64_t& pixels, bool keyed = true,
                              uint32_t sourceSelector = 0x21, uint32_t destSelector = 0x21) {
    std::vector<Record> list;
    std::mt19937 rng(11);
    Record setup = Record()
                       .Flags(CMD_SET_BLEND | CMD_SET_TINT | CMD_SET_KEY)
                       .Colour(0x22, 0x808080, sourceSelector)
                       .Colour(0x26, 0x808080, destSelector)
                       .Colour(0x2A, 0xC0A080)
                       .Colour(0x2E, 0);
    list.push_back(setup);
    pixels = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t x = rng() % 256, y = rng() % 176;
        uint32_t texel = 0x400 + static_cast<uint32_t>(i) * 64;  // 8 KB apart
        Record r = Record()
                       .Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE | flags)
                       .Texture(texel, 3, 3, format, PALETTE + (i & 7))
                       .Rect(x, y, x + 63, y + 63);
        if (i & 1) {  // scaled by 3/4 on the odd ones
            r.Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE | CMD_UV_STEPS | flags);
            r.Field21(0x12, 0x180).Field21(0x16, 0).Field21(0x1A, 0).Field21(0x1E, 0x180);
        }
        if (keyed) r.Word(0, r.c.bytes[0] | (r.c.bytes[1] << 8) | CMD_KEY);
        list.push_back(r);
        pixels += 64 * 64;
    }
    return list;
}

void RunList(benchmark::State& state, const std::vector<Record>& list, uint64_t pixelsPerPass) {
    Memory& m = Mem();
    auto* fb = reinterpret_cast<uint16_t*>(m.frame.data() + 0x100000);
    for (auto _ : state) {
        for (const Record& r : list) m.board->video.blitter.ExecuteCommand(r.c, fb, m.texture.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(pixelsPerPass), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LinearCopy(benchmark::State& state) {
    uint64_t pixels;
    auto list = SpriteMix(0, static_cast<uint32_t>(state.range(0)), pixels);
    RunList(state, list, pixels);
    state.SetLabel(state.range(0) == 0 ? "4-bit" : state.range(0) == 1 ? "8-bit" : "16-bit");
}
BENCHMARK(BM_LinearCopy)->Arg(0)->Arg(1)->Arg(2);

void BM_Tint(benchmark::State& state) {
    uint64_t pixels;
    auto list = SpriteMix(CMD_TINT, 1, pixels);
    RunList(state, list, pixels);
    state.SetLabel("8-bit");
}
BENCHMARK(BM_Tint);

// Args: texel format; keyed (a quarter of the texels transparent) or every pixel blended;
// additive (0x21/0x21) or a mix by a constant colour (0x02/0x22).
void BM_Blend(benchmark::State& state) {
    uint64_t pixels;
    const bool keyed = state.range(1) != 0, additive = state.range(2) != 0;
    auto list = SpriteMix(CMD_BLEND, static_cast<uint32_t>(state.range(0)), pixels, keyed,
                          additive ? 0x21 : 0x02, additive ? 0x21 : 0x22);
    RunList(state, list, pixels);
    state.SetLabel(std::string(state.range(0) == 1 ? "8-bit" : "16-bit") + (keyed ? " keyed" : " opaque") +
                   (additive ? " additive" : " constant mix"));
}
BENCHMARK(BM_Blend)->Args({1, 1, 1})->Args({2, 1, 1})->Args({1, 0, 1})->Args({2, 0, 1})->Args({2, 0, 0});

void BM_NoWrap(benchmark::State& state) {
    uint64_t pixels;
    auto list = SpriteMix(CMD_NOWRAP, 1, pixels);
    RunList(state, list, pixels);
    state.SetLabel("8-bit");
}
BENCHMARK(BM_NoWrap);

// Rotated sprites: 64x64 textures (8-bit but for the 16-bit case) drawn into 64x64
// rectangles turned about their centre by angles spread over the circle, each sprite at a
// scale of 1 to 1.25; keyed, wrapping. A rotation's steps are (cos, sin) along a row and
// (-sin, cos) down the rows, in 9-bit fractions.
std::vector<Record> RotatedMix(uint32_t flags, uint32_t format, int count, uint64_t& pixels) {
    std::vector<Record> list;
    std::mt19937 rng(13);
    list.push_back(Record()
                       .Flags(CMD_SET_BLEND | CMD_SET_TINT | CMD_SET_KEY)
                       .Blend(0x21, 0x808080, 0x21, 0x808080)
                       .Tint(0xC0A080)
                       .Key(0));
    pixels = 0;
    for (int i = 0; i < count; ++i) {
        const double angle = 0.1 + i * 2.399963, scale = 1.0 + (i % 5) * 0.0625;  // the golden angle apart
        const auto fixed = [](double x) {
            return static_cast<uint32_t>(static_cast<int32_t>(x * 512)) & 0x1FFFFF;
        };
        const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        // The centre pixel (32, 32) samples texel (32, 32).
        const double u0 = 32 - 32 * c + 32 * s, v0 = 32 - 32 * s - 32 * c;
        const uint32_t x = rng() % 256, y = rng() % 176;
        const uint32_t texel = 0x400 + static_cast<uint32_t>(i % 64) * 64;
        list.push_back(Record()
                           .Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE | CMD_KEY |
                                  CMD_UV_START | CMD_UV_STEPS | flags)
                           .Texture(texel, 3, 3, format, PALETTE + (i & 7))
                           .Rect(x, y, x + 63, y + 63)
                           .Start(fixed(u0), fixed(v0))
                           .Steps(fixed(c), fixed(s), fixed(-s), fixed(c)));
        pixels += 64 * 64;
    }
    return list;
}

// Arg: texel format. Copies of 64 rotated sprites.
void BM_RotatedCopy(benchmark::State& state) {
    uint64_t pixels;
    const auto format = static_cast<uint32_t>(state.range(0));
    auto list = RotatedMix(0, format, 64, pixels);
    RunList(state, list, pixels);
    state.SetLabel(format == 0 ? "4-bit" : format == 1 ? "8-bit" : "16-bit");
}
BENCHMARK(BM_RotatedCopy)->Arg(0)->Arg(1)->Arg(2);

// Additive blends (0x21/0x21) of 64 rotated 8-bit sprites, and the same cut at the texture's
// edges (no-wrap).
void BM_RotatedAdditive(benchmark::State& state) {
    uint64_t pixels;
    const bool noWrap = state.range(0) != 0;
    auto list = RotatedMix(CMD_BLEND | (noWrap ? CMD_NOWRAP : 0), 1, 64, pixels);
    RunList(state, list, pixels);
    state.SetLabel(noWrap ? "8-bit, no-wrap" : "8-bit");
}
BENCHMARK(BM_RotatedAdditive)->Arg(0)->Arg(1);

// A frame's worth: 1,200 rotated, additively blended 64x64 sprites.
void BM_Rotated1200Sprites(benchmark::State& state) {
    uint64_t pixels;
    auto list = RotatedMix(CMD_BLEND, 1, 1200, pixels);
    RunList(state, list, pixels);
}
BENCHMARK(BM_Rotated1200Sprites)->Unit(benchmark::kMillisecond);

Record Background() {
    return Record()
        .Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE)
        .Texture(0x20000 / 128, 6, 5, 1, PALETTE, 0, true, 0x680000 / 128)
        .Rect(0, 0, 319, 239);
}

// Arg: texel format (4-bit with palette bank 3, 8-bit, 16-bit).
void BM_TiledCopy(benchmark::State& state) {
    const uint32_t format = static_cast<uint32_t>(state.range(0));
    std::vector<Record> list = {Background()};
    // Scrolled by a non-multiple of the tile size.
    list[0].Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE | CMD_UV_START);
    list[0].Texture(0x20000 / 128, 6, 5, format, PALETTE, 3, true, 0x680000 / 128);
    list[0].Field21(0x0A, 37 << 9).Field21(0x0E, 13 << 9);
    RunList(state, list, 320 * 240);
    state.SetLabel(std::string(format == 0 ? "4-bit" : format == 1 ? "8-bit" : "16-bit") + ", full screen");
}
BENCHMARK(BM_TiledCopy)->Arg(0)->Arg(1)->Arg(2);

void BM_Fill(benchmark::State& state) {
    std::vector<Record> list;
    for (int i = 0; i < 8; ++i) list.push_back(Record().Flags(CMD_DRAW).Rect(0, 30 * i, 319, 30 * i + 29));
    RunList(state, list, 320 * 240);
}
BENCHMARK(BM_Fill);

void BM_BlendedFill(benchmark::State& state) {
    std::vector<Record> list = {
        Record().Flags(CMD_SET_BLEND).Colour(0x22, 0x606060, 0x02).Colour(0x26, 0x606060, 0x22)};
    for (int i = 0; i < 8; ++i)
        list.push_back(Record().Flags(CMD_DRAW | CMD_BLEND).Rect(0, 30 * i, 319, 30 * i + 29));
    RunList(state, list, 320 * 240);
}
BENCHMARK(BM_BlendedFill);

// One RenderFrame of a busy list: a full-screen tiled background, 300 keyed 32x32 sprites
// from 16 textures and 8 palettes, and 20 blended panels; the frame copy included.
void BM_RenderFrameBusy(benchmark::State& state) {
    Memory& m = Mem();
    std::vector<Record> list;
    list.push_back(Record()
                       .Flags(CMD_SET_KEY | CMD_SET_BLEND)
                       .Colour(0x2E, 0)
                       .Colour(0x22, 0xA0A0A0, 0x02)
                       .Colour(0x26, 0xA0A0A0, 0x22));
    list.push_back(Background());
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        uint32_t x = rng() % 288, y = rng() % 208;
        list.push_back(Record()
                           .Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_PALETTE | CMD_KEY)
                           .Texture(0x400 + (i & 15) * 16, 2, 2, 1, PALETTE + (i & 7))
                           .Rect(x, y, x + 31, y + 31));
    }
    for (int i = 0; i < 20; ++i) {
        uint32_t x = rng() % 220, y = rng() % 180;
        list.push_back(Record()
                           .Flags(CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE | CMD_BLEND)
                           .Texture(0x2000 + i * 64, 4, 3, 2, 0)
                           .Rect(x, y, x + 99, y + 59));
    }
    list.push_back(Record().Flags(CMD_END));
    for (size_t i = 0; i < list.size(); ++i) std::memcpy(&m.texture[i * 64], list[i].c.bytes, 64);

    Host host;  // the frame stays in plain memory, as in a headless run
    BoardMachine& machine = *m.board;
    machine.host = &host;
    machine.OpenVideo();
    auto setReg = [&](uint32_t offset, uint32_t v) {
        machine.video.registers[offset] = static_cast<uint8_t>(v);
        machine.video.registers[offset + 1] = static_cast<uint8_t>(v >> 8);
    };
    for (auto _ : state) {
        setReg(VREG_LIST_READ, 0);
        setReg(VREG_LIST_WRITE, static_cast<uint32_t>(list.size()));
        machine.RenderFrame();
    }
    machine.CloseVideo();
    machine.host = nullptr;
    state.counters["commands"] = static_cast<double>(list.size());
    state.counters["pixels/s"] = benchmark::Counter(320.0 * 240 + 300 * 32 * 32 + 20 * 100 * 60,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderFrameBusy)->Unit(benchmark::kMicrosecond);

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_video";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A presenter drawing into the main window's view, sized 1280x1024, with a 320x240 frame texture.
// Needs EnsureApplication() first. Members are destroyed presenter first, then view, then app.
struct PresentSetup {
    App app;
    std::unique_ptr<QWidget> view;
    Presenter presenter;
    FrameTexture* frame = nullptr;

    PresentSetup() {
        app.window = std::make_unique<MainWindow>(&app);
        view.reset(app.window->takeCentralWidget());
        view->resize(1280, 1024);
        presenter.CreateDevice(320, 240, app.window->View(), false);
        frame = presenter.CreateFrameTexture(320, 240, TextureFormat::R5G6B5);
    }
    ~PresentSetup() { presenter.ReleaseFrameTexture(frame); }
};

// Presenting one frame at 1280x1024 with the default picture shape (4:3): the frame turned
// into the picture's pixels and handed to the view, then the view's paint into a window-sized
// image (what the window system would get). Args: with the status text or without; the filter
// (sharp, smooth, scanlines, CRT with bloom, CRT without). The presenter's budget is 1 ms.
void BM_Present(benchmark::State& state) {
    static const char* const names[] = {"sharp", "smooth", "scanlines", "crt", "crt without bloom"};
    EnsureApplication();
    const int filter = static_cast<int>(state.range(1));
    {
        PresentSetup setup;
        setup.presenter.picture.filter = static_cast<PictureFilter>(std::min(filter, 3));
        setup.presenter.picture.bloom = filter != 4;
        auto* p = static_cast<uint16_t*>(setup.frame->storage);
        for (int i = 0; i < 512 * 256; ++i) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        QImage target(1280, 1024, QImage::Format_RGB32);
        const bool text = state.range(0) != 0;
        for (auto _ : state) {
            setup.presenter.DrawTexture(setup.frame);
            if (text) {
                setup.presenter.DrawText("FPS: 59.27 (16.87ms) L A 59.27 F -10", 0, 0);
                setup.presenter.DrawText("Video Generation: 1.52ms", 0, 15);
            }
            setup.presenter.EndFrame();
            setup.view->render(&target);
        }
    }
    state.SetLabel(std::string(state.range(0) ? "with text, " : "picture only, ") + names[filter]);
}
BENCHMARK(BM_Present)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

// The same without the view's paint: the presenter's own share.
void BM_PresentBackBuffer(benchmark::State& state) {
    EnsureApplication();
    PresentSetup setup;
    for (auto _ : state) {
        setup.presenter.DrawTexture(setup.frame);
        setup.presenter.EndFrame();
    }
}
BENCHMARK(BM_PresentBackBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
