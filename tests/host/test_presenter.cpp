/*
 * Checks where the emulated picture lands in a view, how its RGB565 pixels are widened and
 * filtered, and what ends up painted on screen. The placement and scaler tests need no window:
 * they compare results with expected rectangles or with plain per-channel arithmetic written out
 * in the test. The presenter tests share a fixture that builds a window, takes its view out and
 * creates a 16-bit frame texture. They write pixels into that texture, run a frame in the order
 * draw texture, draw texts, end frame, and then grab the view to inspect what it painted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "app/app.h"
#include "app/main_window.h"
#include "host/video/picture_scaler.h"
#include "host/video/picture_settings.h"
#include "host/video/presenter.h"
#include "session/screenshot.h"

namespace {

// QApplication keeps references to argc and argv, so both are static and outlive this call. The
// instance is never deleted: a process can have just one, and later tests find it already there.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "test_presenter";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Fields not set here keep their defaults, so a test that leaves presenter.picture alone runs with
// those defaults instead.
PictureSettings Settings(bool stretch, bool integerScale, bool smooth) {
    PictureSettings s;
    s.stretch = stretch;
    s.integerScale = integerScale;
    s.filter = smooth ? PictureFilter::Smooth : PictureFilter::Sharp;
    return s;
}

// Expected sizes round to the nearest pixel and the rest is split with the left or top margin
// rounded down. In 1000x400, 400 * 4 / 3 = 533.3 gives width 533 and x = (1000 - 533) / 2 = 233;
// in 300x200, 266.7 gives 267 and x = 16.
TEST(PictureRect, PlacesThePictureAsTheSettingsSay) {
    struct Case {
        const char* what;
        QSize area;
        PictureSettings settings;
        QRect place;
    };
    // keep is default-constructed, so its cases also pin the defaults: the aspect ratio is kept
    // and fractional scales are allowed.
    const PictureSettings keep, stretch = Settings(true, false, false), whole = Settings(false, true, false),
                                wholeStretched = Settings(true, true, false);
    // With whole multiples the smaller axis factor rules both axes: 1280x1024 allows 4 across and
    // 4 down, so 1280x960 with 32 rows above. Stretched, each axis takes its own factor: 1000x400
    // allows 3 across and 1 down, so 960x240 at (20, 80).
    const Case cases[] = {
        {"4:3 at 1:1", {320, 240}, keep, {0, 0, 320, 240}},
        {"wide window: bars left and right", {1000, 400}, keep, {233, 0, 533, 400}},
        {"tall window: bars above and below", {400, 1000}, keep, {0, 350, 400, 300}},
        {"1280x1024", {1280, 1024}, keep, {0, 32, 1280, 960}},
        {"16:9 screen", {1920, 1080}, keep, {240, 0, 1440, 1080}},
        {"stretched fills the area", {1000, 400}, stretch, {0, 0, 1000, 400}},
        {"whole multiple: 4x", {1280, 1024}, whole, {0, 32, 1280, 960}},
        {"whole multiple: 1x in a wide window", {1000, 400}, whole, {340, 80, 320, 240}},
        {"whole multiple: 2x with room to spare", {700, 500}, whole, {30, 10, 640, 480}},
        {"whole multiples per axis when stretched", {1000, 400}, wholeStretched, {20, 80, 960, 240}},
        {"below 1x: scaled down to fit", {300, 200}, whole, {16, 0, 267, 200}},
        {"below 1x stretched: the area", {300, 200}, wholeStretched, {0, 0, 300, 200}},
        {"offset area", {640, 480}, keep, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureRect(QRect(QPoint(0, 0), c.area), QSize(320, 240), c.settings), c.place);
    }
    // The area's own origin has to carry into the result, which the table cannot show because its
    // areas start at (0, 0).
    EXPECT_EQ(PictureRect(QRect(100, 50, 640, 480), QSize(320, 240), keep), QRect(100, 50, 640, 480));
    // An area without width must give an empty rectangle, not a division by zero or a negative
    // size.
    EXPECT_TRUE(PictureRect(QRect(0, 0, 0, 480), QSize(320, 240), keep).isEmpty());
}

// The vector conversion against the scalar one, on random pixels and every odd length.
TEST(PictureScaler, WidensEveryRgb565PixelByBitReplication) {
    // A fixed seed gives the same pixels on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::vector<uint16_t> source(1000);
    for (uint16_t& p : source) p = static_cast<uint16_t>(rng());
    // White and black are the channel extremes, and 0x8410 sets just the top bit of each channel.
    // Bit replication turns it into 132, 130, 132, where a plain shift would give 128 for each.
    source[0] = 0xFFFF, source[1] = 0x0000, source[2] = 0x8410;
    // The counts sit on, just below and just above 8 and 16, where a vector loop hands over to its
    // scalar tail.
    for (int count : {1, 7, 8, 9, 15, 16, 17, 320, 1000}) {
        // One extra element holds a marker value, so a write past the row shows up in the check
        // after the loop.
        std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0x12345678);
        PictureScaler::WidenRow(source.data(), out.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], WidenRgb565(source[i])) << count << " " << i;
        EXPECT_EQ(out[count], 0x12345678u) << "nothing past the row";
    }
}

// Scanlines and CRT over the sharp picture, against their channel arithmetic written out: each
// emulated row's lower target rows dark (from 2x up, the rest lit), CRT's columns weighed by
// their stripe, bloom adding the square of a dark pixel's brightness. Below 2x they are sharp.
TEST(PictureScaler, ScanlinesAndCrtDarkenEachRowsLowerThirdAndStripeTheColumns) {
    // Rows are 512 pixels apart, which is the 1024-byte pitch given to PictureSource, while 320 of
    // them belong to the picture.
    std::mt19937 rng(11);
    std::vector<uint16_t> source(512 * 240);
    for (uint16_t& p : source) p = static_cast<uint16_t>(rng());
    source[0] = 0xFFFF;
    const PictureSource picture{source.data(), 1024, 320, 240, true};
    // Lane 0 is blue, 1 green and 2 red, following the 0xAARRGGBB layout.
    auto channel = [](uint32_t p, int lane) { return p >> (8 * lane) & 0xFF; };
    // Columns repeat red, green, blue: at x = 4, 4 % 3 = 1 selects lane 1, so green gets
    // STRIPE_OWN and the other two STRIPE_OTHER. The product is clamped at 255 so that a bright
    // channel cannot spill into the next one.
    auto stripe = [&](uint32_t p, int x) {
        uint32_t out = 0xFF000000u;
        for (int lane = 0; lane < 3; ++lane) {
            const uint32_t w = lane == 2 - x % 3 ? PictureScaler::STRIPE_OWN : PictureScaler::STRIPE_OTHER;
            out |= std::min(channel(p, lane) * w / 256, 255u) << (8 * lane);
        }
        return out;
    };
    // The rounding steps are part of the expectation: q * q / 256 is cut to a whole number before
    // its weight is applied, and the sum is cut again. There is no clamp, so the weights have to
    // keep the result within 255.
    auto dark = [&](uint32_t p, bool bloom) {
        uint32_t out = 0xFF000000u;
        for (int lane = 0; lane < 3; ++lane) {
            const uint32_t q = channel(p, lane);
            out |= (q * PictureScaler::GAP_WEIGHT + (bloom ? q * q / 256 * PictureScaler::BLOOM_WEIGHT : 0)) /
                       256
                   << (8 * lane);
        }
        return out;
    };
    struct Case {
        QSize size;
        // Listed for target rows 0 to 7. At 3x, rows 0 to 2 show the first emulated row and row 2
        // is its dark one, then row 5 for the next. Just the vertical scale counts, so 1283x480
        // has the list of 2x. An empty list skips this check, not the others.
        std::vector<int> darkRows;  // of the first emulated rows, when the scale is whole
    };
    const Case cases[] = {{{640, 480}, {1, 3, 5, 7}}, {{960, 720}, {2, 5}}, {{1280, 960}, {3, 7}},
                          {{1001, 999}, {}},          {{320, 400}, {}},     {{1283, 480}, {1, 3, 5, 7}}};
    // One scaler goes through each size and filter in turn, so anything it carries over from an
    // earlier draw would show. The reference picture comes from a separate instance.
    PictureScaler scaler, sharpScaler;
    for (const Case& c : cases) {
        const int w = c.size.width(), h = c.size.height();
        std::vector<uint32_t> sharp(static_cast<size_t>(w) * h);
        sharpScaler.Draw(picture, sharp.data(), w, h, PictureFilter::Sharp);
        for (const auto& variant : {std::pair{PictureFilter::Scanlines, false},
                                    {PictureFilter::Crt, true},
                                    {PictureFilter::Crt, false}}) {
            // Named copies, not a structured binding: clang 14 cannot capture those in the lambdas below.
            const PictureFilter filter = variant.first;
            const bool bloom = variant.second;
            SCOPED_TRACE(testing::Message()
                         << w << "x" << h << " filter " << static_cast<int>(filter) << " bloom " << bloom);
            std::vector<uint32_t> out(sharp.size());
            scaler.Draw(picture, out.data(), w, h, filter, bloom);
            // 480 is twice the 240 source lines. Below that an emulated row may have a single
            // target row, which leaves none to darken.
            if (h < 480) {
                EXPECT_EQ(out, sharp);
                continue;
            }
            const bool crt = filter == PictureFilter::Crt;
            int previousRow = -1;
            bool darkSeen = false;
            for (int y = 0; y < h; ++y) {
                // At h = 720, y = 2 gives 5 * 240 / 1440 = 0 and y = 3 gives 7 * 240 / 1440 = 1,
                // so the emulated row changes after three target rows.
                const int row = (2 * y + 1) * 240 / (2 * h);  // the emulated row under the row's centre
                if (row != previousRow) darkSeen = false;
                // A row is lit or dark as a whole; the first of an emulated row is lit, and once dark
                // the rest of that emulated row is too.
                auto at = [&](int x) { return sharp[static_cast<size_t>(y) * w + x]; };
                auto lit = [&](int x) { return crt ? stripe(at(x), x) : at(x); };
                // Darkening comes before the stripe. Each step rounds down, so swapping them could
                // change the last bit.
                auto darkened = [&](int x) {
                    const uint32_t d = dark(at(x), crt && bloom);
                    return crt ? stripe(d, x) : d;
                };
                // Two pixels decide whether the row counts as dark. The loop across the full width
                // then holds each pixel to that choice, so a wrong guess surfaces as a mismatch
                // there.
                const bool isDark = out[static_cast<size_t>(y) * w] != lit(0) ||
                                    out[static_cast<size_t>(y) * w + 1] != lit(1);
                // previousRow starts at -1, so target row 0 also counts as the first of its
                // emulated row.
                ASSERT_FALSE(isDark && row != previousRow)
                    << "row " << y << " is the first of its emulated row";
                ASSERT_FALSE(darkSeen && !isDark) << "row " << y << " lit below a dark one";
                darkSeen = isDark;
                previousRow = row;
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out[static_cast<size_t>(y) * w + x], isDark ? darkened(x) : lit(x))
                        << x << "," << y;
                if (y < 8 && !c.darkRows.empty()) {
                    const bool listed =
                        std::find(c.darkRows.begin(), c.darkRows.end(), y) != c.darkRows.end();
                    EXPECT_EQ(isDark, listed) << "row " << y;
                }
            }
        }
    }
}

// The smooth filter's vector passes against the filter written out per channel: source pixel
// centres on target pixel centres, edges clamped, weights in 256ths, each pass rounded down.
TEST(PictureScaler, SmoothIsBilinearToTheLastBit) {
    std::mt19937 rng(11);
    std::vector<uint16_t> source(512 * 256);
    for (uint16_t& p : source) p = static_cast<uint16_t>(rng());
    // i0 and i1 are the two source indices to blend and f is the share of i1 in 256ths, from 0 to
    // 256.
    struct Weight {
        int i0, i1, f;
    };
    // From 320 to 1280, target 2 lies at 2.5 / 4 - 0.5 = 0.125, which blends sources 0 and 1 with
    // f = 32. Target 0 would lie at -0.375 and is clamped to 0. Target 1279 lies at 319.375, where
    // both indices become 319 so that nothing past the picture is read.
    auto axis = [](int src, int dst) {
        std::vector<Weight> w(static_cast<size_t>(dst));
        for (int d = 0; d < dst; ++d) {
            const double s = std::max(0.0, (d + 0.5) * src / dst - 0.5);
            const int a = static_cast<int>(s);
            w[d] = a >= src - 1 ? Weight{src - 1, src - 1, 0}
                                : Weight{a, a + 1, static_cast<int>((s - a) * 256.0 + 0.5)};
        }
        return w;
    };
    // Shift selects the channel in packed pixels. The vertical pass uses shift 0 because its
    // inputs are already single channels.
    auto lerp = [](uint32_t a, uint32_t b, int f, int shift) {
        return ((a >> shift & 0xFF) * (256 - f) + (b >> shift & 0xFF) * f) >> 8;
    };
    PictureScaler scaler;
    const PictureSource picture{source.data(), 1024, 320, 240, true};
    // The sizes cover a whole multiple, fractional enlargement, reduction on both axes, and
    // 333x217, which enlarges across while reducing down.
    for (QSize size : {QSize(1280, 960), QSize(333, 217), QSize(1001, 999), QSize(200, 150)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        std::vector<uint32_t> out(static_cast<size_t>(size.width()) * size.height());
        scaler.Draw(picture, out.data(), size.width(), size.height(), PictureFilter::Smooth);
        const auto wx = axis(320, size.width()), wy = axis(240, size.height());
        auto at = [&](int x, int y) { return WidenRgb565(source[static_cast<size_t>(y) * 512 + x]); };
        // Checking one row in seven keeps the run short, while each checked row is compared across
        // its full width.
        for (int y = 0; y < size.height(); y += 7) {
            for (int x = 0; x < size.width(); ++x) {
                uint32_t want = 0xFF000000u;
                for (int shift : {0, 8, 16}) {
                    // The horizontal blend has to come first, as both passes round down and the
                    // other order could differ in the last bit.
                    const uint32_t top = lerp(at(wx[x].i0, wy[y].i0), at(wx[x].i1, wy[y].i0), wx[x].f, shift);
                    const uint32_t bottom =
                        lerp(at(wx[x].i0, wy[y].i1), at(wx[x].i1, wy[y].i1), wx[x].f, shift);
                    want |= lerp(top, bottom, wy[y].f, 0) << shift;
                }
                ASSERT_EQ(out[static_cast<size_t>(y) * size.width() + x], want) << x << "," << y;
            }
        }
    }
}

// Drives a presenter of its own against a real but detached view. Members are destroyed in reverse
// order, so the presenter goes before the view and the view before the app.
class PresenterTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, which for the first test is before QApplication
    // exists. The window, a widget, is therefore created in SetUp and not here.
    App app;
    // The view taken out of the window's layout, so a test sizes it directly.
    std::unique_ptr<QWidget> ownedView;
    Presenter presenter;
    FrameTexture* frame = nullptr;
    // Borrowed: ownedView holds the widget once it has left the window.
    ScreenView* view = nullptr;

    // The order matters: QApplication must exist before the first widget, and the device is
    // created before the texture. takeCentralWidget passes ownership to the caller, so the view is
    // kept in ownedView from then on.
    void SetUp() override {
        EnsureApplication();
        app.window = std::make_unique<MainWindow>(&app);
        view = app.window->View();
        ownedView.reset(app.window->takeCentralWidget());
        ASSERT_TRUE(presenter.CreateDevice(320, 240, app.window->View(), false));
        frame = presenter.CreateFrameTexture(320, 240, TextureFormat::R5G6B5);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { presenter.ReleaseFrameTexture(frame); }

    // The cast holds for the R5G6B5 frame made in SetUp. Tests write here directly before a draw.
    uint16_t* Pixels() { return static_cast<uint16_t*>(frame->storage); }
    // The picture one colour, the texture's padding another.
    void FillPicture(uint16_t picture, uint16_t padding) {
        // The loops run over the padded 512x256 texture, so a sample taken outside the 320x240
        // picture brings in the padding colour.
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                Pixels()[y * frame->width + x] = (x < 320 && y < 240) ? picture : padding;
    }
    // Every picture pixel different from its neighbours.
    void FillPattern() {
        // The multipliers are odd, so within a row or a column no two products agree in their low
        // 16 bits. A sample that is off by one pixel therefore gets a wrong colour. The padding is
        // left as it was.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                Pixels()[y * 512 + x] = static_cast<uint16_t>(x * 0x9E37 ^ y * 0x79B9);
    }
    // The resize comes first because the frame is drawn for the view's current size. Texts are
    // given as string and y, with x fixed at 10.
    void Present(int w, int h, std::initializer_list<std::pair<const char*, int>> texts = {}) {
        view->resize(w, h);
        presenter.DrawTexture(frame);
        for (auto& t : texts) presenter.DrawText(t.first, 10, t.second);
        presenter.EndFrame();
    }
    // What the view paints.
    QImage Painted() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Blue and mid-grey test pictures fail this threshold, so over them it picks out text.
    static bool White(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }
    static bool Shadow(QRgb p) { return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8; }
    // Counts over the full width from top up to but not including bottom, which must not exceed
    // the image height.
    int CountWhite(const QImage& image, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) n += White(image.pixel(x, y));
        return n;
    }
};

// Sides are padded to a power of two, 320 to 512 and 240 to 256, and the scales give the part in
// use: 0.625 and 0.9375. A 256x256 texture needs no padding and keeps scales of 1.
TEST_F(PresenterTest, FrameTextureIsPaddedAndSampledExactlyOverThePicture) {
    EXPECT_EQ(frame->width, 512);
    EXPECT_EQ(frame->height, 256);
    EXPECT_FLOAT_EQ(frame->uScale, 320.0f / 512.0f);
    EXPECT_FLOAT_EQ(frame->vScale, 240.0f / 256.0f);
    FrameTexture* square = presenter.CreateFrameTexture(256, 256, TextureFormat::A8R8G8B8);
    EXPECT_EQ(square->width, 256);
    EXPECT_FLOAT_EQ(square->uScale, 1.0f);
    EXPECT_FLOAT_EQ(square->vScale, 1.0f);
    presenter.ReleaseFrameTexture(square);
}

// The smooth filter is on because it blends neighbouring pixels: reading one column or row too far
// would tint the right or bottom edge green.
TEST_F(PresenterTest, StretchedPictureFillsTheViewWithoutASeam) {
    presenter.picture = Settings(true, false, true);
    FillPicture(0xF800, 0x07E0);  // red picture, green padding
    for (auto size : {std::pair{640, 480}, {1280, 1024}, {333, 217}}) {
        Present(size.first, size.second);
        QImage shown = Painted();
        ASSERT_EQ(shown.size(), QSize(size.first, size.second));
        for (int x = 0; x < shown.width(); ++x) {
            ASSERT_EQ(shown.pixel(x, 0), qRgb(255, 0, 0)) << x;
            ASSERT_EQ(shown.pixel(x, shown.height() - 1), qRgb(255, 0, 0)) << x;
        }
        for (int y = 0; y < shown.height(); ++y) {
            ASSERT_EQ(shown.pixel(0, y), qRgb(255, 0, 0)) << y;
            ASSERT_EQ(shown.pixel(shown.width() - 1, y), qRgb(255, 0, 0)) << y;
        }
    }
}

// A window made wide keeps round things round: the picture keeps 4:3 and black fills the rest.
TEST_F(PresenterTest, AWideViewShowsA43PictureBetweenBlackBars) {
    FillPicture(0xFFFF, 0x07E0);
    Present(1000, 400);
    QImage shown = Painted();
    EXPECT_EQ(view->Place(), QRect(233, 0, 533, 400));
    for (int y = 0; y < 400; y += 7) {
        // The 533 picture columns starting at 233 end at 765, so 232 and 766 are the bar columns
        // that touch the picture.
        ASSERT_EQ(shown.pixel(232, y), qRgb(0, 0, 0)) << y;
        ASSERT_EQ(shown.pixel(233, y), qRgb(255, 255, 255)) << y;
        ASSERT_EQ(shown.pixel(765, y), qRgb(255, 255, 255)) << y;
        ASSERT_EQ(shown.pixel(766, y), qRgb(0, 0, 0)) << y;
        ASSERT_EQ(shown.pixel(0, y), qRgb(0, 0, 0)) << y;
        ASSERT_EQ(shown.pixel(999, y), qRgb(0, 0, 0)) << y;
    }
}

// Sharp at a whole multiple: each emulated pixel becomes an exact block, nothing in between.
TEST_F(PresenterTest, SharpPicturesAreUnfilteredAtEveryScale) {
    FillPattern();
    struct Case {
        QSize view;
        PictureSettings settings;
    };
    const Case cases[] = {
        {{320, 240}, Settings(false, false, false)},   {{640, 480}, Settings(false, false, false)},
        {{1280, 1024}, Settings(false, false, false)}, {{1000, 400}, Settings(false, false, false)},
        {{700, 500}, Settings(true, false, false)},    {{1000, 400}, Settings(true, true, false)},
        {{320, 240}, Settings(false, false, true)},  // smooth at 1:1 is the picture itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width() << "x" << c.view.height());
        presenter.picture = c.settings;
        Present(c.view.width(), c.view.height());
        const QRect place = view->Place();
        ASSERT_FALSE(place.isEmpty());
        QImage shown = Painted();
        for (int y = 0; y < place.height(); y += 3) {
            for (int x = 0; x < place.width(); x += 3) {
                // The source pixel under the target pixel's centre.
                const int sx = (2 * x + 1) * 320 / (2 * place.width());
                // Multiplying before dividing keeps the index exact and in range: at height 960, y
                // = 3 gives 1680 / 1920 = 0, y = 4 gives 2160 / 1920 = 1 and y = 959 gives 239.
                const int sy = (2 * y + 1) * 240 / (2 * place.height());
                ASSERT_EQ(shown.pixel(place.x() + x, place.y() + y), WidenRgb565(Pixels()[sy * 512 + sx]))
                    << x << "," << y;
            }
        }
    }
}

TEST_F(PresenterTest, SmoothPicturesAreFilteredLinearly) {
    presenter.picture = Settings(false, false, true);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) Pixels()[y * 512 + x] = x < 160 ? 0x0000 : 0xFFFF;
    Present(640, 480);
    QImage shown = Painted();
    // At 2x, target 317 lies at source 158.25 and blends two black columns. Target 322 lies at
    // 160.75 and blends two white ones.
    EXPECT_EQ(qRed(shown.pixel(317, 100)), 0);
    EXPECT_EQ(qRed(shown.pixel(322, 100)), 255);
    // Targets 319 and 320 lie at 159.25 and 159.75, a quarter and three quarters of the way from
    // black to white, so about 63 and 191. Unfiltered pixels would be 0 and 255, outside the
    // limits below.
    int a = qRed(shown.pixel(319, 100)), b = qRed(shown.pixel(320, 100));
    EXPECT_GT(a, 20);
    EXPECT_LT(a, b);
    EXPECT_LT(b, 235);
}

// The machine's framebuffer is read where it lies, with its own row pitch; the texture's own
// pixels are then not looked at.
TEST_F(PresenterTest, ThePictureComesFromTheTexturesSourceWhenItNamesOne) {
    FillPicture(0x001F, 0x001F);                                        // blue in the texture
    std::vector<uint16_t> framebuffer(512 * 256, 0xF800);               // red, 1024-byte rows
    for (int x = 0; x < 320; ++x) framebuffer[100 * 512 + x] = 0x07E0;  // one green row
    // The vector keeps ownership of the pixels, so it has to stay alive and unresized while the
    // frame is drawn.
    frame->source = framebuffer.data();
    // In bytes: 512 pixels of two bytes each.
    frame->sourcePitch = 1024;
    Present(320, 240);
    QImage shown = Painted();
    EXPECT_EQ(shown.pixel(10, 10), qRgb(255, 0, 0));
    // This depends on the pitch: if rows were taken as 640 bytes, the green pixels would turn up
    // at row 160 instead of 100.
    EXPECT_EQ(shown.pixel(319, 100), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(0, 239), qRgb(255, 0, 0));
}

// Frame after frame at one size, the presenter draws into the same pixels.
TEST_F(PresenterTest, FramesOfOneSizeReuseTheirPixels) {
    FillPattern();
    Present(1280, 1024, {{"FPS", 0}});
    // constBits does not detach, whereas bits() could copy a shared image and return a new address
    // even though the presenter had reused its buffer.
    const uchar* pixels = presenter.Shown().constBits();
    for (int i = 0; i < 3; ++i) {
        Present(1280, 1024, {{"FPS", 0}});
        EXPECT_EQ(presenter.Shown().constBits(), pixels);
    }
    // A new size may need new pixels, so just the dimensions are compared here.
    Present(640, 480);
    EXPECT_EQ(presenter.Shown().size(), QSize(640, 480));
}

// Full screen covers the screen; the chosen resolution is the largest place of the picture.
TEST_F(PresenterTest, FullScreenPlacesThePictureWithinTheChosenResolution) {
    FillPicture(0xFFFF, 0xFFFF);
    // The view is still 1920x1080 below; 640x480 just limits the picture, which is centred at
    // (1920 - 640) / 2 = 640 and (1080 - 480) / 2 = 300. The frame texture made before stays in
    // use afterwards.
    ASSERT_TRUE(presenter.RecreateDevice(640, 480, app.window->View(), true));
    Present(1920, 1080);
    EXPECT_EQ(view->Place(), QRect(640, 300, 640, 480));
    ASSERT_TRUE(presenter.RecreateDevice(0, 0, app.window->View(), true));  // no limit: the screen's own size
    Present(1920, 1080);
    EXPECT_EQ(view->Place(), QRect(240, 0, 1440, 1080));
    QImage shown = Painted();
    EXPECT_EQ(shown.pixel(239, 500), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(240, 500), qRgb(255, 255, 255));
}

TEST_F(PresenterTest, TextShowsOverThePictureWithItsShadow) {
    presenter.picture = Settings(true, false, false);
    FillPicture(0x001F, 0x001F);         // blue
    Present(256, 256, {{"HELLO", 10}});  // the overlay at 1:1
    QImage shown = Painted();
    int white = 0, shadow = 0;
    // Stopping at 255 keeps the pixel one down and right inside the 256x256 image.
    for (int y = 0; y < 255; ++y) {
        for (int x = 0; x < 255; ++x) {
            QRgb p = shown.pixel(x, y);
            if (Shadow(p)) ++shadow;
            if (!White(p)) continue;
            ++white;
            // Under every text pixel, one down and right, lies text or its shadow.
            QRgb below = shown.pixel(x + 1, y + 1);
            ASSERT_TRUE(White(below) || Shadow(below)) << x << "," << y;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(shadow, 5);
    EXPECT_EQ(shown.pixel(200, 200), qRgb(0, 0, 255));  // the picture elsewhere
    EXPECT_EQ(shown.pixel(5, 12), qRgb(0, 0, 255));
}

// A line longer than the layer goes on below, broken after a slash; both lie on a dark backing
// that keeps them readable over any picture, and the picture elsewhere is untouched.
TEST_F(PresenterTest, ALongLineGoesOnBelowOnABacking) {
    presenter.picture = Settings(true, false, false);
    FillPicture(0x8410, 0x8410);  // mid grey
    // Present is not used because it starts text at x = 10, and this line has to begin at the left
    // edge.
    view->resize(256, 256);
    presenter.DrawTexture(frame);
    presenter.DrawText("Screenshot saved: SCREENSHOTS/velkorbios-20240101-120000.png", 0, 0);
    presenter.EndFrame();
    QImage shown = Painted();
    auto count = [&](int top, int bottom, auto test) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 256; ++x) n += test(shown.pixel(x, y));
        return n;
    };
    // The grey picture shows as 132, 130, 132, so it counts neither as dark here nor as White.
    auto dark = [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; };
    EXPECT_GT(count(0, 15, White), 40);
    EXPECT_GT(count(15, 30, White), 40) << "the rest on a second line";
    // The first 30 rows hold 7680 pixels, so 2000 dark ones are more than a narrow glyph shadow
    // would be likely to give.
    EXPECT_GT(count(0, 30, dark), 2000) << "the backing";
    EXPECT_EQ(count(33, 256, dark), 0);
    EXPECT_EQ(shown.pixel(100, 100), qRgb(132, 130, 132));
}

TEST_F(PresenterTest, TwoTextsInOneFrameBothShow) {
    presenter.picture = Settings(true, false, false);
    FillPicture(0x001F, 0x001F);
    // Layer coordinates double at this size, so y = 10 and y = 100 appear from rows 20 and 200,
    // where the counts below look.
    Present(512, 512, {{"FIRST", 10}, {"SECOND", 100}});  // the overlay doubled
    QImage shown = Painted();
    EXPECT_GT(CountWhite(shown, 20, 60), 20);
    EXPECT_GT(CountWhite(shown, 200, 240), 20);
    EXPECT_EQ(CountWhite(shown, 60, 200), 0);
}

// The text layer lies over the picture, wherever the bars put it.
TEST_F(PresenterTest, TextFollowsThePictureBetweenBars) {
    FillPicture(0x001F, 0x001F);
    Present(1000, 400, {{"WIDE", 0}});
    QImage shown = Painted();
    int inside = 0, outside = 0;
    // The conditional picks which counter is added to. The picture is blue and the bars black, so
    // white can come just from text.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1000; ++x) (x >= 233 && x < 766 ? inside : outside) += White(shown.pixel(x, y));
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(PresenterTest, FrameWithoutTextDrawsNoOverlay) {
    presenter.picture = Settings(true, false, false);
    FillPicture(0x001F, 0x001F);
    Present(512, 512, {{"GONE", 10}});
    // Without this check the next frame could pass simply because text never appeared at all.
    ASSERT_GT(CountWhite(Painted(), 0, 512), 0);
    Present(512, 512);
    QImage shown = Painted();
    for (int y = 0; y < 512; y += 3)
        for (int x = 0; x < 512; x += 3) ASSERT_EQ(shown.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
    // The next frame's text alone shows: the old lines are gone from the layer.
    Present(512, 512, {{"NEW", 150}});
    shown = Painted();
    // GONE was drawn from row 20 and NEW starts at 150 * 2 = 300, so white above row 280 would be
    // left over from the older frame.
    EXPECT_EQ(CountWhite(shown, 0, 280), 0);
    EXPECT_GT(CountWhite(shown, 280, 340), 0);
}

TEST_F(PresenterTest, HeadlessShowsNothing) {
    // The App's own presenter under --headless.
    app.headless = true;
    ASSERT_TRUE(app.OpenVideo(320, 240));
    Presenter& headless = *app.presenter;
    FrameTexture* texture = headless.CreateFrameTexture(320, 240, TextureFormat::R5G6B5);
    ASSERT_NE(texture, nullptr);
    std::fill_n(static_cast<uint16_t*>(texture->storage),
                static_cast<size_t>(texture->width) * texture->height, uint16_t(0xFFFF));
    // The view gets a normal size, so a null image cannot be put down to an empty view.
    view->resize(320, 240);
    headless.DrawTexture(texture);
    headless.DrawText("TEXT", 10, 10);
    headless.EndFrame();
    EXPECT_TRUE(view->Image().isNull());
    EXPECT_TRUE(headless.Shown().isNull()) << "nothing drawn either";
    // The texture goes back while app.presenter, which made it, is still open, hence before
    // CloseVideo.
    headless.ReleaseFrameTexture(texture);
    app.CloseVideo();
}

TEST_F(PresenterTest, RecreateDeviceKeepsPresenting) {
    FillPicture(0x07E0, 0x07E0);
    Present(320, 240);
    ASSERT_TRUE(presenter.RecreateDevice(1024, 768, app.window->View(), true));
    EXPECT_TRUE(view->Image().isNull());                 // the old picture is taken back from the view
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);  // hidden in full screen
    Present(400, 300, {{"FULL", 0}});
    QImage shown = Painted();
    // 400x300 is exactly 4:3 and within the 1024x768 limit, so the picture reaches the bottom
    // right corner without bars.
    EXPECT_EQ(shown.pixel(399, 299), qRgb(0, 255, 0));
    EXPECT_GT(CountWhite(shown, 0, 40), 0);
    // Going back to a window must undo the hidden cursor as well.
    ASSERT_TRUE(presenter.RecreateDevice(320, 240, app.window->View(), false));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
