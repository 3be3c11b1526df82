/*
 * Checks the conversion of 16-bit RGB565 pixels to opaque 32-bit colour, and the PNG that a
 * screenshot makes of the board's frame texture. The file tests share a fixture that supplies one
 * temporary path and deletes it afterwards. Each saves through that path, then reads the PNG back
 * with QImage to compare size and pixels.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <filesystem>

#include "board/board_machine.h"
#include "core/host.h"
#include "host/video/presenter.h"
#include "session/screenshot.h"

namespace {

TEST(ScreenshotTest, ChannelsAreWidenedByBitReplication) {
    struct Case {
        uint16_t pixel;
        uint32_t rgb;
    } cases[] = {
        {0x0000, 0x000000}, {0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000},
        {0x07E0, 0x00FF00}, {0x001F, 0x0000FF}, {0x0841, 0x080808},  // 5-bit 1 -> 8, 6-bit 2 -> 8
        {0x7BEF, 0x7B7D7B},                                          // 15 -> 123, 31 -> 125
        {0x8410, 0x848284},                                          // 16 -> 132, 32 -> 130
    };
    // A channel's top bits refill its low ones: 5-bit 15 (01111) becomes 01111011, 123. Alpha is
    // always 0xFF.
    for (const Case& t : cases) EXPECT_EQ(WidenRgb565(t.pixel), 0xFF000000u | t.rgb) << std::hex << t.pixel;
}

class ScreenshotFileTest : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time off each other's file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("velkor_shot_" + std::to_string(::getpid()) + ".png"))
            .string();
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(ScreenshotFileTest, WritesThePictureOfTheFrameTexture) {
    Host host;  // keeps the frame texture in plain memory
    BoardMachine machine;
    machine.host = &host;
    machine.OpenVideo();
    auto* p = static_cast<uint16_t*>(machine.video.frameTexture->storage);
    // Rows are 512 pixels apart though only 320x240 is saved; the white surround would show up if
    // the wrong area were read. The sum can pass 65535 (319 * 7 + 239 * 300 = 73933) and wraps to
    // 16 bits, as in the check below.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            p[y * 512 + x] = static_cast<uint16_t>((x < 320 && y < 240) ? x * 7 + y * 300 : 0xFFFF);
    ASSERT_TRUE(SaveScreenshot(machine.video.frameTexture, path.c_str()));
    QImage image(QString::fromStdString(path));
    // An unreadable file gives a null image of size 0x0, so this catches that too.
    ASSERT_EQ(image.size(), QSize(320, 240));
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5)
            ASSERT_EQ(image.pixel(x, y), WidenRgb565(static_cast<uint16_t>(x * 7 + y * 300)))
                << x << "," << y;
    machine.CloseVideo();
}

TEST_F(ScreenshotFileTest, WithoutAFrameTextureThePictureIsBlack) {
    BoardMachine machine;  // no OpenVideo: no frame texture
    ASSERT_TRUE(SaveScreenshot(machine.video.frameTexture, path.c_str()));
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(image.pixel(160, 120), 0xFF000000u);
    // The directory does not exist, so the file cannot be created and the save must report it.
    EXPECT_FALSE(SaveScreenshot(machine.video.frameTexture, "/nonexistent-dir/shot.png"));
}

}  // namespace
