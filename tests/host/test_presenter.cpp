#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <memory>

#include "app/app.h"
#include "app/main_window.h"
#include "host/video/presenter.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "test_presenter";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class PresenterTest : public ::testing::Test {
protected:
    App app;
    // The view taken out of the window's layout, so a test sizes it directly.
    std::unique_ptr<QWidget> ownedView;
    Presenter presenter;
    FrameTexture* frame = nullptr;
    ScreenView* view = nullptr;

    void SetUp() override {
        EnsureApplication();
        app.window = std::make_unique<MainWindow>(&app);
        view = app.window->View();
        ownedView.reset(app.window->takeCentralWidget());
        ASSERT_TRUE(presenter.CreateDevice(320, 240, &app, false));
        frame = presenter.CreateFrameTexture(320, 240, TextureFormat::R5G6B5);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { presenter.ReleaseFrameTexture(frame); }

    // The picture one colour, the texture's padding another.
    void FillPicture(uint16_t picture, uint16_t padding) {
        auto* p = static_cast<uint16_t*>(frame->storage);
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                p[y * frame->width + x] = (x < 320 && y < 240) ? picture : padding;
    }
    void Present(int w, int h, std::initializer_list<std::pair<const char*, int>> texts = {}) {
        view->resize(w, h);
        presenter.DrawTexture(frame, false, true);
        for (auto& t : texts) presenter.DrawText(t.first, 10, t.second);
        presenter.EndFrame();
    }
    // What the view paints.
    QImage Painted() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static bool White(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }
    static bool Shadow(QRgb p) { return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8; }
    int CountWhite(const QImage& image, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) n += White(image.pixel(x, y));
        return n;
    }
};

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

TEST_F(PresenterTest, PictureFillsTheViewWithoutASeam) {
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

TEST_F(PresenterTest, PictureIsFilteredLinearly) {
    auto* p = static_cast<uint16_t*>(frame->storage);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) p[y * 512 + x] = x < 160 ? 0x0000 : 0xFFFF;
    Present(640, 480);
    QImage shown = Painted();
    EXPECT_EQ(qRed(shown.pixel(317, 100)), 0);
    EXPECT_EQ(qRed(shown.pixel(322, 100)), 255);
    int a = qRed(shown.pixel(319, 100)), b = qRed(shown.pixel(320, 100));
    EXPECT_GT(a, 20);
    EXPECT_LT(a, b);
    EXPECT_LT(b, 235);
}

TEST_F(PresenterTest, TextShowsOverThePictureWithItsShadow) {
    FillPicture(0x001F, 0x001F);         // blue
    Present(256, 256, {{"HELLO", 10}});  // the overlay at 1:1
    QImage shown = Painted();
    int white = 0, shadow = 0;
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

TEST_F(PresenterTest, TwoTextsInOneFrameBothShow) {
    FillPicture(0x001F, 0x001F);
    Present(512, 512, {{"FIRST", 10}, {"SECOND", 100}});  // the overlay doubled
    QImage shown = Painted();
    EXPECT_GT(CountWhite(shown, 20, 60), 20);
    EXPECT_GT(CountWhite(shown, 200, 240), 20);
    EXPECT_EQ(CountWhite(shown, 60, 200), 0);
}

TEST_F(PresenterTest, FrameWithoutTextDrawsNoOverlay) {
    FillPicture(0x001F, 0x001F);
    Present(512, 512, {{"GONE", 10}});
    ASSERT_GT(CountWhite(Painted(), 0, 512), 0);
    Present(512, 512);
    QImage shown = Painted();
    for (int y = 0; y < 512; y += 3)
        for (int x = 0; x < 512; x += 3) ASSERT_EQ(shown.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
}

TEST_F(PresenterTest, HeadlessShowsNothing) {
    app.headless = true;
    FillPicture(0xFFFF, 0xFFFF);
    Present(320, 240, {{"TEXT", 10}});
    EXPECT_TRUE(view->Image().isNull());
    EXPECT_FALSE(presenter.textDrawn);
}

TEST_F(PresenterTest, RecreateDeviceKeepsPresenting) {
    FillPicture(0x07E0, 0x07E0);
    Present(320, 240);
    ASSERT_TRUE(presenter.RecreateDevice(1024, 768, &app, true));
    EXPECT_TRUE(view->Image().isNull());  // the old picture is taken back from the view
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);  // hidden in full screen
    Present(400, 300, {{"FULL", 0}});
    QImage shown = Painted();
    EXPECT_EQ(shown.pixel(399, 299), qRgb(0, 255, 0));
    EXPECT_GT(CountWhite(shown, 0, 40), 0);
    ASSERT_TRUE(presenter.RecreateDevice(320, 240, &app, false));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
