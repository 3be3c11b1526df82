/*
 * Checks how the video controller walks its ring of draw records, by setting up registers and
 * memory and then looking at what one call changed. A test queues records, which sets the read and
 * write indices, and calls RenderFrame or SkipFrame. It then reads the registers back, along with
 * the framebuffers in frame memory and the copy in the frame texture. These two views differ on
 * purpose: a list normally draws into the hidden buffer, so its pixels reach the texture one call
 * later. The last test replaces hand-picked cases with random rings and a small model of the walk.
 */
#include "board/board_machine.h"
#include "tests/test_host.h"
#include "video/video_controller.h"
#include "video_test_support.h"

namespace {

// A fill of one pixel with a colour of its own.
Record Dot(uint32_t x, uint32_t y, uint32_t rgb) {
    // The rectangle's corners are inclusive, so equal corners cover one pixel. The colour is
    // latched and used by the same record, so a dot does not depend on the records before it.
    return Record().Flags(CMD_DRAW | CMD_TINT | CMD_SET_TINT).Tint(rgb).Rect(x, y, x, y);
}
Record End() { return Record().Flags(0x0001); }

class VideoControllerTest : public VideoMemoryTest {
protected:
    TestHost host;
    BoardMachine& machine = *board;

    uint16_t Reg16(uint32_t offset) {
        // The registers are bytes with the low one first: 0x02 then 0x01 reads as 0x0102.
        const uint8_t* r = board->video.registers;
        return static_cast<uint16_t>(r[offset] | r[offset + 1] << 8);
    }
    // Only the low 16 bits of v are stored.
    void SetReg16(uint32_t offset, uint32_t v) {
        board->video.registers[offset] = static_cast<uint8_t>(v);
        board->video.registers[offset + 1] = static_cast<uint8_t>(v >> 8);
    }

    void SetUp() override {
        VideoMemoryTest::SetUp();
        // The host is set before the video is opened. The texture is asserted because Shown
        // dereferences it without a check.
        machine.host = &host;
        machine.OpenVideo();
        ASSERT_NE(machine.video.frameTexture, nullptr);
    }
    void TearDown() override {
        // Closed first, while the host and the memory attached to the board still exist.
        machine.CloseVideo();
        VideoMemoryTest::TearDown();
    }

    // Pixel (x, y) of the picture as the last RenderFrame copied it into the frame texture.
    uint16_t Shown(uint32_t x, uint32_t y) {
        int pitch;
        void* pixels;
        EXPECT_TRUE(machine.video.frameTexture->Lock(pitch, pixels));
        // The pitch is in bytes and may be wider than the picture, so it is halved to step over
        // 16-bit pixels.
        uint16_t v = static_cast<const uint16_t*>(pixels)[y * (pitch / 2) + x];
        machine.video.frameTexture->Unlock();
        return v;
    }
    // Puts the records in successive slots from read on and leaves the write index one past the
    // last. Slots wrap at 2048: four records from 2046 fill 2046, 2047, 0 and 1, and the write
    // index becomes 2. Other slots keep what they held.
    void Queue(uint32_t read, std::initializer_list<Record> records) {
        uint32_t i = read;
        for (const Record& r : records) PutRecord(i, r), i = (i + 1) & 0x7FF;
        SetReg16(VREG_LIST_READ, read);
        SetReg16(VREG_LIST_WRITE, i);
    }
};

TEST_F(VideoControllerTest, EqualIndicesDrawNothingAndStillPresentTheDisplayedBuffer) {
    Framebuffer(0)[0] = 0x1234;  // framebuffer 0 is displayed
    PutRecord(5, Dot(0, 0, 0xFFFFFF));
    // Equal indices mean an empty ring, not a full one, so the dot waiting in slot 5 must not run.
    // With no list ended, the page and the pending count stay too.
    SetReg16(VREG_LIST_READ, 5);
    SetReg16(VREG_LIST_WRITE, 5);
    SetReg16(VREG_PENDING, 3);
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 5);
    EXPECT_EQ(Reg16(VREG_PAGE), 0);
    EXPECT_EQ(Reg16(VREG_PENDING), 3);
    EXPECT_EQ(Shown(0, 0), 0x1234);
    EXPECT_EQ(Pixel(0, 0, 0x100000), 0);
}

TEST_F(VideoControllerTest, TwoListsAreDrawnOnePerCallIntoTheHiddenBuffer) {
    Queue(0, {Dot(1, 0, 0xFF0000), End(), Dot(2, 0, 0x00FF00), End()});
    SetReg16(VREG_PENDING, 0x0102);
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 2);
    EXPECT_EQ(Reg16(VREG_PAGE), 1);
    EXPECT_EQ(Reg16(VREG_PENDING), 0x0101);    // only the low byte counts down
    EXPECT_EQ(Pixel(1, 0, 0x100000), 0xF800);  // drawn into framebuffer 1
    EXPECT_EQ(Pixel(2, 0, 0x100000), 0);
    EXPECT_EQ(Shown(1, 0), 0);  // the buffer displayed when the call began

    machine.RenderFrame();  // now framebuffer 1 is displayed and 0 is drawn
    EXPECT_EQ(Reg16(VREG_LIST_READ), 4);
    EXPECT_EQ(Reg16(VREG_PAGE), 0);
    EXPECT_EQ(Reg16(VREG_PENDING), 0x0100);
    EXPECT_EQ(Pixel(2, 0, 0), 0x07E0);
    EXPECT_EQ(Shown(1, 0), 0xF800);

    // A list of nothing but its end record still counts as a frame. A borrow out of the low byte
    // would turn 0x0100 into 0x00FF.
    Queue(4, {End()});
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_PENDING), 0x0100);  // a low byte of 0 stays 0
}

// Records of the whole 1024x512 area, queued again and again: past the frame's pixel budget
// the rest of the list is consumed undrawn, and the list still ends (one line per board).
TEST_F(VideoControllerTest, AListPastThePixelBudgetIsCutAndStillEnds) {
    // The number of full-area layers that fit in the budget, at 524288 pixels each.
    constexpr uint32_t LAYERS = FRAME_PIXEL_BUDGET / (1024 * 512);
    auto Layer = [](uint32_t n) {
        // Blue loses its low three bits on the way to RGB565, so layer n leaves the pixel value n
        // (for n below 32) and the pixel tells which layer was drawn last.
        return Record().Flags(CMD_DRAW | CMD_TINT | CMD_SET_TINT).Tint(n << 3).Rect(0, 0, 1023, 511);
    };
    std::vector<Record> list;
    for (uint32_t n = 1; n <= LAYERS + 4; ++n) list.push_back(Layer(n));
    list.push_back(Record().Flags(CMD_SET_TINT).Tint(0x123456));  // dropped too: latches nothing
    list.push_back(End());
    for (int frame = 0; frame < 2; ++frame) {
        uint32_t i = 100;
        for (const Record& r : list) PutRecord(i++, r);
        PutRecord(i, Dot(0, 0, 0xFFFFFF));  // the next list
        SetReg16(VREG_LIST_READ, 100);
        // The dot of the next list is inside the queued range, so only the end record can stop the
        // read index at i. This shows that records past the budget are still searched for their
        // end.
        SetReg16(VREG_LIST_WRITE, i + 1);
        // The first round flipped the page; resetting it makes both rounds draw into the buffer at
        // 0x100000.
        SetReg16(VREG_PAGE, 0);
        testing::internal::CaptureStderr();
        machine.RenderFrame();
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Reg16(VREG_LIST_READ), i) << "up to the end record";
        EXPECT_EQ(Reg16(VREG_PAGE), 1);
        EXPECT_EQ(Pixel(700, 300, 0x100000), LAYERS) << "the last layer drawn";
        EXPECT_NE(board->video.blitter.state.tint, 0x123456u);
        // The cut is reported on stderr in the first round and must be silent in the second.
        EXPECT_EQ(console.empty(), frame == 1) << console;
    }
}

TEST_F(VideoControllerTest, UnfinishedListStopsAtTheWriteIndex) {
    Queue(10, {Dot(0, 0, 0xFF0000), Dot(1, 0, 0xFF0000)});
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 12);
    // Without an end record the frame is not complete: both dots are drawn, but the page does not
    // flip.
    EXPECT_EQ(Reg16(VREG_PAGE), 0);
    EXPECT_EQ(Pixel(1, 0, 0x100000), 0xF800);
}

TEST_F(VideoControllerTest, RingWrapsFromTheLastRecordToTheFirst) {
    // The same pixel is written by each record in turn; record 1 ends the list.
    Queue(2046, {Dot(0, 0, 0x0000F8), Dot(1, 0, 0x0000F8), Dot(0, 0, 0x00FC00), End()});
    PutRecord(2, Dot(5, 5, 0xFFFFFF));  // past the end record: not run
    // Raises the write index from 2 to 3 so that slot 2 counts as queued, leaving the end record
    // in slot 1 as the only thing that stops the walk.
    SetReg16(VREG_LIST_WRITE, 3);
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 2);
    // Slot 0's green has replaced slot 2046's blue, which shows the order is kept across the wrap.
    EXPECT_EQ(Pixel(0, 0, 0x100000), 0x07E0);
    EXPECT_EQ(Pixel(1, 0, 0x100000), 0x001F);
    EXPECT_EQ(Pixel(5, 5, 0x100000), 0);
}

TEST_F(VideoControllerTest, IndicesAreMaskedToElevenBits) {
    Queue(7, {Dot(0, 0, 0xFF0000)});
    // Masked with 0x7FF, 0xF807 is 7 and 0x0808 is 8, so exactly one record is queued. The read
    // index is written back without its upper bits.
    SetReg16(VREG_LIST_READ, 0xF807);
    SetReg16(VREG_LIST_WRITE, 0x0808);
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 8);
    EXPECT_EQ(Pixel(0, 0, 0x100000), 0xF800);
}

TEST_F(VideoControllerTest, SpacingBitPutsTheSecondBufferFourMegabytesOn) {
    board->video.registers[VREG_SPACING + 1] = 0x80;  // bit 15
    Queue(0, {Dot(3, 3, 0xFF0000), End()});
    machine.RenderFrame();
    EXPECT_EQ(Pixel(3, 3, 0x400000), 0xF800);
    EXPECT_EQ(Pixel(3, 3, 0x100000), 0);
    // The first call consumed the list and flipped the page, so the next one finds an empty ring
    // and only presents the buffer at 0x400000.
    Framebuffer(0x400000)[0] = 0x4242;
    machine.RenderFrame();  // page 1 now shown
    EXPECT_EQ(Shown(0, 0), 0x4242);
}

TEST_F(VideoControllerTest, PausedRenderingLeavesTheRingAndShowsTheDisplayedBuffer) {
    Framebuffer(0)[0] = 0x0BAD;
    Queue(0, {Dot(0, 0, 0xFF0000), End()});
    machine.paused = 1;
    machine.RenderFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 0);
    EXPECT_EQ(Reg16(VREG_PAGE), 0);
    EXPECT_EQ(Pixel(0, 0, 0x100000), 0);
    EXPECT_EQ(Shown(0, 0), 0x0BAD);
}

TEST_F(VideoControllerTest, DrawingGoesToTheDisplayedBufferWhileFramesAreSkipped) {
    // Three conditions send drawing to the displayed buffer: bit 7 of the register (0x7F has every
    // other bit and does not count), a positive frameskip, or a frameskip of -1 with a skip level
    // above 0.
    struct Case {
        uint8_t drawFront;
        int32_t frameskip, skipLevel;
        bool front;
    } cases[] = {
        {0x00, 0, 0, false}, {0x80, 0, 0, true},  {0x7F, 0, 0, false},
        {0x00, 2, 0, true},  {0x00, -1, 1, true}, {0x00, -1, 0, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << int(t.drawFront) << " " << t.frameskip << " " << t.skipLevel);
        // The cases share one board, so pixels and the page left by the previous case would spoil
        // the next.
        std::fill(frame.begin(), frame.end(), 0);
        SetReg16(VREG_PAGE, 0);
        board->video.registers[VREG_DRAW_FRONT] = t.drawFront;
        host.frameskip = t.frameskip;
        host.skipLevel = t.skipLevel;
        Queue(0, {Dot(0, 0, 0xFF0000), End()});
        machine.RenderFrame();
        EXPECT_EQ(Pixel(0, 0, 0), t.front ? 0xF800 : 0);
        EXPECT_EQ(Pixel(0, 0, 0x100000), t.front ? 0 : 0xF800);
        EXPECT_EQ(Shown(0, 0), t.front ? 0xF800 : 0);  // drawn into A: shown at once
    }
}

TEST_F(VideoControllerTest, FrameCopyTakesTheScreenAreaOnly) {
    // Fills one column and one row more than the 320x240 screen. Pixel (320, 0) holds 321 in the
    // framebuffer, so a 0 in the texture shows that the copy stopped at column 319. Values past
    // 65535 wrap, and the expected ones are cast the same way.
    for (uint32_t y = 0; y < 241; ++y)
        for (uint32_t x = 0; x < 321; ++x)
            Framebuffer()[y * 512 + x] = static_cast<uint16_t>(y * 321 + x + 1);
    machine.RenderFrame();
    EXPECT_EQ(Shown(0, 0), 1);
    EXPECT_EQ(Shown(319, 0), 320);
    EXPECT_EQ(Shown(0, 239), static_cast<uint16_t>(239 * 321 + 1));
    EXPECT_EQ(Shown(319, 239), static_cast<uint16_t>(239 * 321 + 320));
    EXPECT_EQ(Shown(320, 0), 0);  // padding of the texture untouched
}

TEST_F(VideoControllerTest, SkipFrameConsumesAListWithoutDrawingOrLatching) {
    Put32(0x10000, 0x00FFFFFF);
    const Record palette = Record().Flags(CMD_SET_TEXTURE | CMD_PALETTE).Texture(0x200, 0, 0, 1, 64);
    // Run directly, so that the palette cache holds index 64 before the skip and a change to it
    // would show.
    board->video.blitter.ExecuteCommand(palette.c, Framebuffer(), texture.data());
    ASSERT_EQ(board->video.blitter.paletteCache.index, 64);
    Queue(0, {Record().Flags(CMD_SET_TINT).Tint(0x123456), Dot(0, 0, 0xFF0000), End(), Dot(1, 0, 0xFF0000)});
    SetReg16(VREG_PENDING, 2);
    machine.SkipFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 3);
    EXPECT_EQ(Reg16(VREG_PAGE), 1);
    EXPECT_EQ(Reg16(VREG_PENDING), 1);
    EXPECT_EQ(board->video.blitter.state.tint, 0u);
    EXPECT_EQ(board->video.blitter.paletteCache.index, 64);  // an end record skipped does not invalidate
    for (uint32_t offset : {0u, 0x100000u}) EXPECT_EQ(Pixel(0, 0, offset), 0);

    // Equal indices: nothing consumed, but the page still flips and one frame is counted.
    SetReg16(VREG_LIST_WRITE, 3);
    machine.SkipFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 3);
    EXPECT_EQ(Reg16(VREG_PAGE), 0);
    EXPECT_EQ(Reg16(VREG_PENDING), 0);
    // The count has reached 0 and stays there, while the page goes on flipping.
    machine.SkipFrame();
    EXPECT_EQ(Reg16(VREG_PENDING), 0);
    EXPECT_EQ(Reg16(VREG_PAGE), 1);
}

TEST_F(VideoControllerTest, SkipFrameStopsOnEitherEndBit) {
    // Bit 7 ends a list just as bit 0 does, so the walk stops after slot 1 and never reaches the
    // end record in slot 3.
    Queue(0, {Dot(0, 0, 0), Record().Flags(0x0080), Dot(0, 0, 0), End()});
    machine.SkipFrame();
    EXPECT_EQ(Reg16(VREG_LIST_READ), 2);
}

TEST_F(VideoControllerTest, NoFrameTextureSkipsTheCopy) {
    machine.CloseVideo();
    EXPECT_EQ(machine.video.frameTexture, nullptr);
    Queue(0, {Dot(0, 0, 0xFF0000), End()});
    EXPECT_EQ(machine.RenderFrame(), 1);
    EXPECT_EQ(Pixel(0, 0, 0x100000), 0xF800);
    // Opened again because TearDown closes it.
    machine.OpenVideo();
}

// Random rings, indices, pages and skip settings: after each RenderFrame or SkipFrame the
// registers, the records run and the buffer they went to must be what a plain walk of the
// ring predicts. Record i, unless it ends a list, marks pixel (i % 512, i / 512).
TEST_F(VideoControllerTest, RandomRingWalksMatchAPlainWalk) {
    Random rng{0xB0A710ull};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // The 2048 marker pixels fill rows 0 to 3, which is 4 * 1024 bytes, in each place a buffer
        // can start.
        for (uint32_t offset : {0u, 0x100000u, 0x400000u}) std::memset(frame.data() + offset, 0, 4 * 1024);
        bool isEnd[2048];
        for (uint32_t i = 0; i < 2048; ++i) {
            isEnd[i] = rng.Below(6) == 0;
            Record r = Dot(i % 512, i / 512, 0xFFFFFF);
            // Clears both end bits from the random flags, then sets one of them.
            if (isEnd[i]) r.Flags((rng.Next() & 0xFF7E) | (rng.Below(2) ? 0x01 : 0x80));
            PutRecord(i, r);
        }
        const uint32_t read = rng.Next() & 0xFFFF;
        // Up to 39 records are queued, wrapping where needed: a read index of 0x7FE plus 5 gives
        // 3. The upper five bits are noise that the controller must ignore.
        const uint32_t write = ((read + rng.Below(40)) & 0x7FF) | (rng.Next() & 0xF800);
        const uint32_t page = rng.Next() & 0xFFFF, pending = rng.Next() & 0xFFFF;
        const uint8_t drawFront = static_cast<uint8_t>(rng.Next());
        const bool wide = rng.Below(2);
        SetReg16(VREG_LIST_READ, read);
        SetReg16(VREG_LIST_WRITE, write);
        SetReg16(VREG_PAGE, page);
        SetReg16(VREG_PENDING, pending);
        board->video.registers[VREG_DRAW_FRONT] = drawFront;
        board->video.registers[VREG_SPACING + 1] = wide ? static_cast<uint8_t>(0x80 | rng.Next()) : 0x7F;
        host.frameskip = static_cast<int32_t>(rng.Below(5)) - 2;
        host.skipLevel = static_cast<int32_t>(rng.Below(2));
        machine.paused = rng.Below(8) == 0;
        const bool skip = rng.Below(3) == 0;

        // The plain walk.
        const uint32_t spacing = wide ? 0x400000 : 0x100000;
        const uint32_t a = (page & 1) ? spacing : 0;
        uint32_t b = (page & 1) ? 0 : spacing;
        // a is the displayed buffer and b the one drawn into; they are the same when drawing goes
        // to the front.
        if ((drawFront & 0x80) || host.frameskip > 0 || (host.frameskip == -1 && host.skipLevel > 0)) b = a;
        uint32_t r = read, expectedPage = page, expectedPending = pending;
        bool ran[2048] = {};
        bool ended = false;
        if (skip || !machine.paused) {
            // Compares the low eleven bits only. r starts as the raw register, so when no record
            // is consumed the upper bits are expected to survive; the first step masks them off.
            while (((r ^ write) & 0x7FF) != 0) {
                const uint32_t index = r & 0x7FF;
                ran[index] = !skip && !isEnd[index];
                r = (r + 1) & 0x7FF;
                if (isEnd[index]) {
                    ended = true;
                    break;
                }
            }
        }
        // A skip flips and counts even when no list ended; a render does so only after an end
        // record.
        if (ended || skip) {
            if (expectedPending & 0xFF) --expectedPending;
            expectedPage ^= 1;
        }

        if (skip)
            machine.SkipFrame();
        else
            machine.RenderFrame();
        ASSERT_EQ(Reg16(VREG_LIST_READ), r);
        ASSERT_EQ(Reg16(VREG_LIST_WRITE), write);
        ASSERT_EQ(Reg16(VREG_PAGE), expectedPage);
        ASSERT_EQ(Reg16(VREG_PENDING), expectedPending);
        for (uint32_t i = 0; i < 2048; ++i) {
            const uint32_t x = i % 512, y = i / 512;
            ASSERT_EQ(Pixel(x, y, b), ran[i] ? 0xFFFF : 0) << "record " << i;
            // When both are the same buffer, the check above has already covered it.
            if (a != b) {
                ASSERT_EQ(Pixel(x, y, a), 0) << "record " << i;
            }
        }
        if (!skip) {
            // Row 1 holds the marks of records 512 and up. This also holds when drawing went to
            // the front, since the copy is made after the list is drawn.
            for (uint32_t x = 0; x < 320; x += 7) ASSERT_EQ(Shown(x, 1), Pixel(x, 1, a)) << x;
        }
    }
}

}  // namespace
