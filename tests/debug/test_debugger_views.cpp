// What the debugger's viewers decode: texture memory as a picture, drawing records field by
// field, and the drawing list a frame walked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "debug/draw_record_fields.h"
#include "debug/texture_picture.h"
#include "platform/clock.h"
#include "tests/board/demo_board.h"
#include "video/video_controller.h"

namespace {

void Put32(std::vector<uint8_t>& m, uint32_t offset, uint32_t v) { std::memcpy(&m[offset], &v, 4); }

// Texels at 0x1000, a tile map at 0x3000, palette 2 at 0x800 (entry i: red i, green 2i).
TEST(TexturePicture, EachFormatAndLayoutLooksTexelsUpAsTheDrawingEngine) {
    std::vector<uint8_t> memory(0x4000, 0);
    for (uint32_t i = 0; i < 256; ++i) Put32(memory, 0x800 + 4 * i, i << 16 | (2 * i & 0xFF) << 8);
    const auto colour = [](uint32_t i) { return Colour24To16(i << 16 | (2 * i & 0xFF) << 8); };
    memory[0x1000] = 0x1F;  // 4-bit texels 1 and 15; 8-bit texel 0x1F
    memory[0x1001] = 0x02;
    memory[0x1002] = 0x34;
    memory[0x1003] = 0x12;
    memory[0x1000 + 64 * 3] = 0x77;  // tile 3's first texel (8-bit)
    memory[0x3002] = 3;              // the tile map: tile 0, then tile 3
    struct Case {
        const char* name;
        TextureView view;
        std::vector<uint16_t> firstPixels;
    };
    const Case cases[] = {
        {"4-bit, bank 2",
         {0x1000, 8, 8, 0, 2, 2, false, 0},
         {colour(33), colour(47), colour(32), colour(34)}},
        {"8-bit",
         {0x1000, 8, 8, 1, 2, 0, false, 0},
         {colour(0x1F), colour(0x02), colour(0x34), colour(0x12)}},
        {"16-bit", {0x1000, 8, 8, 2, 0, 0, false, 0}, {0x021F, 0x1234, 0, 0}},
        // Texel (8, 0) is the first of the second tile, tile 3.
        {"8-bit tiled",
         {0x1000, 16, 8, 1, 2, 0, true, 0x3000},
         {colour(0x1F), colour(0x02), colour(0x34), colour(0x12)}},
        {"past the end", {0x3FFE, 8, 8, 2, 0, 0, false, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory[0x3FFE] = memory[0x3FFF] = 0;
        const std::vector<uint16_t> pixels = TexturePicture(memory.data(), uint32_t(memory.size()), c.view);
        ASSERT_EQ(pixels.size(), size_t(c.view.width) * c.view.height);
        EXPECT_EQ(std::vector<uint16_t>(pixels.begin(), pixels.begin() + 4), c.firstPixels);
        if (c.view.tiled) {
            EXPECT_EQ(pixels[8], colour(0x77));
        }
    }
}

TEST(DrawRecordFields, TheFieldsOfATexturedDrawAndOfAnEndRecord) {
    DrawCommand record{};
    const auto word = [&](uint32_t offset, uint16_t v) { std::memcpy(record.bytes + offset, &v, 2); };
    word(DrawCommand::FLAGS,
         CMD_DRAW | CMD_TEXTURED | CMD_TINT | CMD_UV_START | CMD_SET_TEXTURE | CMD_SET_TINT);
    word(DrawCommand::LEFT, 10);
    word(DrawCommand::TOP, 20);
    word(DrawCommand::RIGHT, 73);
    word(DrawCommand::BOTTOM, 0x201F);  // bits above 8 are not the bottom's
    word(DrawCommand::START_U, 0x0400);
    word(DrawCommand::START_U + 2, 0x0001);
    word(DrawCommand::TINT, 0x8040);
    word(DrawCommand::TINT + 2, 0x00C0);
    word(DrawCommand::TEXELS, 0x0100);
    word(DrawCommand::PALETTE, 3 << 3);
    word(DrawCommand::FORMAT, 3 | 3 << 3 | 1 << 8 | 1 << 12);  // 64 x 64, 4-bit, bank 1, tiled

    EXPECT_EQ(DrawRecordSummary(record), "draw tinted 10,20 - 73,31");
    std::map<std::string, std::string> fields;
    for (const RecordField& f : DescribeDrawRecord(record)) fields[f.name] = f.value;
    EXPECT_EQ(fields["flags"], "0x5318 TEXTURED TINT DRAW UV_START SET_TINT SET_TEXTURE");
    EXPECT_EQ(fields["rectangle"], "10,20 - 73,31 (64 x 12)");
    EXPECT_EQ(fields["start u"], "0x010400 (130.000 texels)");
    EXPECT_EQ(fields["u step per pixel"], "0x000000 (0.000 texels) (not read: no UV_STEPS)");
    EXPECT_EQ(fields["tint"], "#c08040");
    EXPECT_EQ(fields["key"], "#000000 (not read: no SET_KEY)");
    EXPECT_EQ(fields["texels"], "texture memory + 0x008000");
    EXPECT_EQ(fields["palette"], "3 (texture memory + 0x000c00)");
    EXPECT_EQ(fields["texture"], "64 x 64, 4-bit palette index, bank 1, tiled");

    word(DrawCommand::FLAGS, 0x0080 | CMD_DRAW);
    EXPECT_EQ(DrawRecordSummary(record), "end of list");
    EXPECT_EQ(DescribeDrawRecord(record).size(), 2u);
}

// With a viewer looking, each rendered frame keeps the records its walk went through, up to
// the end of the list, and where it drew them.
class DrawListCopyTest : public DemoBoardTest {};

TEST_F(DrawListCopyTest, TheRecordsTheLastFrameWalkedAreKept) {
    const std::vector<uint8_t> bios = DemoBios();
    ASSERT_EQ(bios.size(), BIOS_SIZE);
    DemoBoard demo(bios, 1000);
    demo.board->video.keepDrawList = true;
    for (int f = 0; f < 4; ++f) demo.Frame();
    const DrawListCopy& list = demo.board->video.lastDrawList;
    ASSERT_GT(list.records.size(), 10u);
    EXPECT_TRUE(list.records.back().Word(DrawCommand::FLAGS) & CMD_END);
    const uint8_t* registers = demo.board->video.registers;
    const uint32_t read = uint32_t(registers[VREG_LIST_READ] | registers[VREG_LIST_READ + 1] << 8);
    EXPECT_EQ((list.firstIndex + list.records.size()) & RING_INDEX_MASK, read & RING_INDEX_MASK);
    EXPECT_EQ(
        std::memcmp(&list.records[0], demo.board->memory.textureMemory.get() + list.firstIndex * COMMAND_SIZE,
                    COMMAND_SIZE),
        0);
    // Drawn into the buffer not shown then; the list's end flipped the page to it.
    const bool page = registers[VREG_PAGE] & 1;
    EXPECT_EQ(list.framebufferOffset, page ? 0x100000u : 0u);
}

}  // namespace
