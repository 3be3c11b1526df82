// The board's devices driven through the address space, as the processor or a DMA would
// reach them, without running code.
#include <ctime>
#include <fstream>

#include "board_fixture.h"
#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "platform/clock.h"

namespace {

using Peripherals = BoardFixture;

TEST_F(Peripherals, MemoryMapDirectUnmappedAndReadOnly) {
    Bios()[0x10] = 0x5A;
    Bios()[0x1FFFF] = 0xA5;
    Boot();

    // Outside the map: zero at every width, writes vanish.
    for (uint32_t a : {0x06000000u, 0x01000000u, 0x00030000u, 0x02800000u, 0xFFFFFFFCu}) {
        Write32(a, 0x12345678);
        Write8(a, 0x12);
        EXPECT_EQ(Read8(a), 0u) << std::hex << a;
        EXPECT_EQ(Read16(a), 0u) << std::hex << a;
        EXPECT_EQ(Read32(a), 0u) << std::hex << a;
    }

    // The BIOS is read-only; the 64 KB after its 128 KB read as zero.
    Write8(0x10, 0xEE);
    Write32(0x1FFFC, 0xEEEEEEEE);
    EXPECT_EQ(Read8(0x10), 0x5A);
    EXPECT_EQ(Read8(0x1FFFF), 0xA5);
    EXPECT_EQ(Read32(0x20000), 0u);
    EXPECT_EQ(Read32(0x2FFFC), 0u);

    // SRAM and main RAM are the host blocks themselves, with no mirror above them.
    Write32(0x01400000, 0xCAFEF00D);
    Write16(0x0140FFFE, 0xBEEF);
    EXPECT_EQ(Read32(0x01400000), 0xCAFEF00Du);
    EXPECT_EQ(board->memory.sram[0xFFFE], 0xEF);
    EXPECT_EQ(Read32(0x01410000), 0u);
    Write32(0x02000004, 0x11223344);
    Write8(0x027FFFFF, 0x99);
    EXPECT_EQ(board->memory.mainRam.get()[4], 0x44);
    EXPECT_EQ(Read8(0x027FFFFF), 0x99);
    EXPECT_EQ(Read32(0x02800004), 0u);
    EXPECT_EQ(Read32(0x03800000 - 0x10000), 0u);

    // Texture and frame memory are direct as well.
    Write32(0x03800010, 0x01020304);
    Write32(0x047FFFFC, 0x05060708);
    EXPECT_EQ(board->memory.textureMemory.get()[0x10], 0x04);
    EXPECT_EQ(board->memory.frameMemory.get()[0x7FFFFC], 0x08);

    // The system registers read directly; the bank select page reads 0.
    board->memory.systemRegisters[0x100] = 0x77;
    EXPECT_EQ(Read8(0x01800100), 0x77);
    EXPECT_EQ(Read32(0x01280000), 0u);
}

TEST_F(Peripherals, ResetClearsMainRamAndInterruptsOnly) {
    AddFlash();
    Boot();
    Write32(0x02000000, 0xDEADBEEF);
    Write32(0x01400000, 0x5555AAAA);
    Write32(0x03800000, 0x01010101);
    Write16(0x03000080, 0x0123);
    SetReg(REG_INT_MASK, 0xFFFFFFFF);
    SetReg(REG_INT_PENDING, 0x00000100);
    SetReg(0x1000, 0x42);
    board->memory.timerAccumulator[2] = 0x12345678;
    Write8(0x01280000, 4);  // bank 2
    Write8(0x05000000, 0x90);

    board->Reset();

    EXPECT_EQ(Read32(0x02000000), 0u);
    EXPECT_EQ(Read32(0x01400000), 0x5555AAAAu);
    EXPECT_EQ(Read32(0x03800000), 0x01010101u);
    EXPECT_EQ(Read16(0x03000080), 0x0123u);
    EXPECT_EQ(Reg(REG_INT_MASK), 0u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);
    EXPECT_EQ(Reg(0x1000), 0x42u);
    EXPECT_EQ(board->memory.timerAccumulator[2], 0x12345678u);
    EXPECT_EQ(board->memory.flashBank, 0u);
    EXPECT_EQ(board->memory.flashCommand, 0x90u);
    EXPECT_EQ(Read32(0x05000010), 0x00000010u);
}

TEST_F(Peripherals, MaskedRequestsAreLost) {
    Boot();
    SetReg(REG_INT_MASK, 1u << 5);
    raiseInterrupt(board->memory, 4);
    raiseInterrupt(board->memory, 5);
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << 5);
    SetReg(REG_INT_MASK, 1u << 4);  // enabling later does not bring bit 4 back
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << 5);
}

TEST_F(Peripherals, AcknowledgeAndVectorBase) {
    Boot();
    SetReg(REG_INT_PENDING, 0x000000FF);
    Write16(0x01800C04, 0x0A05);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0x000000DFu);
    EXPECT_EQ(Read8(0x01800C05), 0x0Au);

    Write8(0x01800C04, 0x21);  // bit 0x21 & 31 = 1; the vector base stays
    EXPECT_EQ(Reg(REG_INT_PENDING), 0x000000DDu);
    EXPECT_EQ(Read8(0x01800C05), 0x0Au);

    // A 32-bit write acknowledges the same way and stores the whole word.
    Write32(0x01800C04, 0x00000C07);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0x0000005Du);
    EXPECT_EQ(Read8(0x01800C05), 0x0Cu);

    // A plain write to IntPending sets bits directly; a write near IntAck acknowledges nothing.
    SetReg(REG_INT_PENDING, 0x00000003);
    Write16(0x01800C06, 0x0000);
    Write8(0x01800C05, 0x00);
    EXPECT_EQ(Reg(REG_INT_PENDING), 3u);
}

struct TimerCase {
    uint32_t control;
    uint32_t limit;
    int firingAdvance;  // 1-based advance of 1399 ticks that fires
    uint32_t integerAfter;
    uint32_t controlAfter;
};

TEST_F(Peripherals, TimersFireWhenPastTheirCompareValue) {
    const TimerCase cases[] = {
        {0x0103, 2000, 2, 798, 0x0103},  // prescale 1, periodic: excess carries
        {0x0101, 2000, 2, 0, 0x0100},    // one-shot: disables itself, accumulator 0
        {0x0203, 1000, 2, 399, 0x0203},  // prescale 2: 699.5 per advance
        {0x0003, 5, 2, 5, 0x0003},       // prescale 0 divides like 256: 5.46875 per advance
    };
    for (const TimerCase& c : cases) {
        Boot();
        SetReg(REG_INT_MASK, 1u << INT_TIMER2);
        SetReg(REG_TIMER_CONTROL + 2 * REG_TIMER_STRIDE, c.control);
        SetReg(REG_TIMER_LIMIT + 2 * REG_TIMER_STRIDE, c.limit);
        board->memory.timerAccumulator[2] = 0;
        for (int advance = 1; advance <= c.firingAdvance; ++advance) {
            EXPECT_EQ(Reg(REG_INT_PENDING), 0u) << std::hex << c.control;
            AdvanceTimer(board->memory, 2, INT_TIMER2, 1399);
        }
        EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_TIMER2) << std::hex << c.control;
        EXPECT_EQ(board->memory.timerAccumulator[2] >> 16, c.integerAfter) << std::hex << c.control;
        EXPECT_EQ(Reg(REG_TIMER_CONTROL + 2 * REG_TIMER_STRIDE), c.controlAfter);
    }
    // A disabled timer keeps its accumulator.
    board->memory.timerAccumulator[1] = 0x00050000;
    SetReg(REG_TIMER_CONTROL + REG_TIMER_STRIDE, 0x0102);
    AdvanceTimer(board->memory, 1, INT_TIMER1, 1399);
    EXPECT_EQ(board->memory.timerAccumulator[1], 0x00050000u);
}

TEST_F(Peripherals, DmaCopiesWhenTheStartBitChanges) {
    Boot();
    SetReg(REG_INT_MASK, 1u << INT_DMA0 | 1u << INT_DMA1);
    for (uint32_t i = 0; i < 8; ++i) Write32(0x02001000 + 4 * i, 0xA0A0A000 + i);
    SetReg(REG_DMA_SOURCE, 0x02001000);
    SetReg(REG_DMA_DEST, 0x02002000);
    SetReg(REG_DMA_COUNT, 4);
    SetReg(REG_DMA_CONTROL, 0x00000402);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Read32(0x02002000 + 4 * i), 0xA0A0A000 + i);
    EXPECT_EQ(Read32(0x02002010), 0u);
    EXPECT_EQ(Reg(REG_DMA_COUNT), 0u);
    EXPECT_EQ(Reg(REG_DMA_CONTROL), 0x00000002u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_DMA0);
    EXPECT_EQ(Reg(REG_DMA_SOURCE), 0x02001000u);

    // Same start bit as stored: stored only, nothing copied, no interrupt.
    SetReg(REG_INT_PENDING, 0);
    SetReg(REG_DMA_COUNT, 4);
    SetReg(REG_DMA_DEST, 0x02003000);
    SetReg(REG_DMA_CONTROL, 0x00000002);
    EXPECT_EQ(Read32(0x02003000), 0u);
    EXPECT_EQ(Reg(REG_DMA_COUNT), 4u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);

    // Channel 1, 16-bit write, halfword units; an 8-bit write only stores.
    const uint32_t ch1 = REG_DMA_CHANNEL_STRIDE;
    SetReg(ch1 + REG_DMA_SOURCE, 0x02001001);
    SetReg(ch1 + REG_DMA_DEST, 0x02004000);
    SetReg(ch1 + REG_DMA_COUNT, 3);
    Write8(SYSTEM_REGISTERS_BASE + ch1 + REG_DMA_CONTROL + 1, 0x04);
    EXPECT_EQ(Read16(0x02004000), 0u);
    Write8(SYSTEM_REGISTERS_BASE + ch1 + REG_DMA_CONTROL + 1, 0x00);
    SetReg(ch1 + REG_DMA_CONTROL, 0xFFFF0000);
    Write16(SYSTEM_REGISTERS_BASE + ch1 + REG_DMA_CONTROL, 0x0401);
    EXPECT_EQ(Read32(0x02004000), Read32(0x02001001));
    EXPECT_EQ(Read16(0x02004004), Read16(0x02001005));
    EXPECT_EQ(Read16(0x02004006), 0u);
    EXPECT_EQ(Reg(ch1 + REG_DMA_CONTROL), 0xFFFF0001u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_DMA1);

    // A count beyond the largest region (16 M units) is bounded there: the unit at index
    // 0x1000000 (video register byte 0 to frame memory byte 0) is not copied.
    Write8(0x02000000, 0x77);  // copied to video register byte 0 by the first unit
    SetReg(REG_DMA_SOURCE, 0x02000000);
    SetReg(REG_DMA_DEST, 0x03000000);
    SetReg(REG_DMA_COUNT, 0x1000001);
    SetReg(REG_DMA_CONTROL, 0x00000400);
    EXPECT_EQ(Read8(0x03000000), 0x77u);
    EXPECT_EQ(Read8(0x04000000), 0u);

    // A count of zero copies nothing but still finishes with its interrupt.
    SetReg(REG_INT_PENDING, 0);
    SetReg(REG_DMA_COUNT, 0);
    SetReg(REG_DMA_CONTROL, 0x00000400);
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_DMA0);
    EXPECT_EQ(Reg(REG_DMA_CONTROL), 0u);
}

TEST_F(Peripherals, DmaReachesDevicePages) {
    Boot();
    // Each transfer of one halfword 1 into VREG_PENDING counts it up, as a processor write
    // would; the stored DmaControl ends with the start bit clear, so every 0x401 starts one.
    Write16(0x02000100, 1);
    SetReg(REG_DMA_SOURCE, 0x02000100);
    SetReg(REG_DMA_DEST, 0x03000000 + VREG_PENDING);
    for (int i = 0; i < 3; ++i) {
        SetReg(REG_DMA_COUNT, 1);
        SetReg(REG_DMA_CONTROL, 0x401);
    }
    EXPECT_EQ(Read16(0x03000000 + VREG_PENDING), 3u);

    // A word unit written at IntAck acknowledges through the register handler.
    SetReg(REG_INT_PENDING, 0x000000F0);
    Write32(0x02000110, 0x00000005);
    SetReg(REG_DMA_SOURCE, 0x02000110);
    SetReg(REG_DMA_DEST, SYSTEM_REGISTERS_BASE + REG_INT_ACK);
    SetReg(REG_DMA_COUNT, 1);
    SetReg(REG_DMA_CONTROL, 0x402);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0x000000D0u);

    // A transfer that writes its own DmaControl with the start bit flipped does not start
    // itself again: the copy runs once and the stored value ends with the start bit clear.
    Write32(0x02000200, 0x00000402);
    Write32(0x02000204, 0x00000402);
    SetReg(REG_INT_MASK, 1u << INT_DMA0);
    SetReg(REG_INT_PENDING, 0);
    SetReg(REG_DMA_SOURCE, 0x02000200);
    SetReg(REG_DMA_DEST, SYSTEM_REGISTERS_BASE + REG_DMA_CONTROL);
    SetReg(REG_DMA_COUNT, 1);
    SetReg(REG_DMA_CONTROL, 0x00000002);
    SetReg(REG_DMA_CONTROL, 0x00000402);
    EXPECT_EQ(Reg(REG_DMA_CONTROL), 0x00000002u);
    EXPECT_EQ(Reg(REG_DMA_COUNT), 0u);

    // Unmapped source reads zero; unmapped destination swallows the writes.
    SetReg(REG_DMA_SOURCE, 0x06000000);
    SetReg(REG_DMA_DEST, 0x02000300);
    Write32(0x02000300, 0xFFFFFFFF);
    SetReg(REG_DMA_COUNT, 1);
    SetReg(REG_DMA_CONTROL, 0x00000402);
    EXPECT_EQ(Read32(0x02000300), 0u);
}

// Pages of the window that are mapped straight onto the bank read exactly what the window's
// handlers give: with every bank shown, in and out of the identifier mode, and with a flash
// region whose second bank is loaded only in part, at each width, at the starts and ends of
// pages, of the loaded bytes and of the window.
TEST_F(Peripherals, FlashWindowReadsWhatItsHandlersSay) {
    // Bank 1 ends at a 64 KB boundary, where the absent bytes read 0xFF, and the banks start
    // with bytes unlike the rest, so that a word read past either end shows where it came from.
    AddFlash(FLASH_BANK_SIZE + 0x30000);
    for (uint32_t i = 0; i < 4; ++i) {
        loader->RegionBase(1)[i] = uint8_t(0xA0 + i);
        loader->RegionBase(1)[FLASH_BANK_SIZE + i] = uint8_t(0xB0 + i);
    }
    Boot();
    std::vector<uint32_t> offsets;
    for (uint32_t page = 0; page < 256; page += 17)
        for (uint32_t o : {0u, 1u, 2u, 3u, 4u, 0x1235u, 0xFFFCu, 0xFFFDu, 0xFFFEu, 0xFFFFu})
            offsets.push_back(page << 16 | o);
    for (uint32_t end : {0x20000u, 0x30000u})  // the last pages of bank 1's loaded bytes
        for (uint32_t o = end - 8; o < end + 8; ++o) offsets.push_back(o);
    for (uint32_t o = 0xFEFFF0; o < 0xFF0010; ++o) offsets.push_back(o);   // the last page
    for (uint32_t o = 0xFFFFF0; o <= 0xFFFFFF; ++o) offsets.push_back(o);  // the window's end
    unsigned direct = 0;
    for (uint32_t bank = 0; bank < 8; ++bank) {
        for (uint8_t command : {uint8_t(0xFF), FLASH_READ_IDENTIFIER}) {
            Write8(0x01280000, uint8_t(bank << 1));
            Write8(0x05000000, command);
            for (uint32_t o : offsets) {
                const uint32_t a = FLASH_WINDOW_BASE + o;
                ASSERT_EQ(Read8(a), FlashRead8(board, a))
                    << bank << " " << int(command) << std::hex << " " << a;
                ASSERT_EQ(Read16(a), FlashRead16(board, a))
                    << bank << " " << int(command) << std::hex << " " << a;
                ASSERT_EQ(Read32(a), FlashRead32(board, a))
                    << bank << " " << int(command) << std::hex << " " << a;
            }
            direct += board->space.read.directOffset[FLASH_WINDOW_BASE >> 16] != 0;
        }
    }
    EXPECT_EQ(direct, 2u) << "banks 0 and 1 outside the identifier mode are mapped straight";
}

TEST_F(Peripherals, FlashWindowBanksAndIdentifier) {
    AddFlash();
    Boot();
    EXPECT_EQ(Read32(0x05000100), 0x00000100u);
    EXPECT_EQ(Read16(0x05000102), 0x0000u);
    EXPECT_EQ(Read8(0x05FFFFFC), 0xFCu);

    Write8(0x05001234, 0x90);
    EXPECT_EQ(board->memory.flashCommand, 0x90u);
    EXPECT_EQ(Read16(0x05000000), 0x0089u);
    EXPECT_EQ(Read16(0x05000002), 0x0018u);
    EXPECT_EQ(Read16(0x05000004), 0x0001u);
    EXPECT_EQ(Read16(0x05000008), 0x0008u);  // other offsets: data
    EXPECT_EQ(Read8(0x05000000), 0x00u);     // byte reads: data
    EXPECT_EQ(Read32(0x05000004), 0x00000004u);

    Write16(0x01280000, 0x0004);  // bank 2
    EXPECT_EQ(board->memory.flashBank, 2u);
    Write16(0x05000000, 0xFF);
    EXPECT_EQ(Read32(0x05000010), 0x02000010u);

    Write8(0x01280000, 0x06);  // bank 3: absent
    EXPECT_EQ(board->memory.flashBank, 3u);
    Write8(0x01280002, 0x02);  // not the select address: ignored
    EXPECT_EQ(board->memory.flashBank, 3u);
    EXPECT_EQ(Read8(0x05000000), 0xFFu);
    EXPECT_EQ(Read8(0x05000001), 0x00u);
    EXPECT_EQ(Read32(0x05000000), 0x000000FFu);
    EXPECT_EQ(Read32(0x05030000), 0x000000FFu);  // the block repeats every 64 KB
    EXPECT_EQ(Read16(0x0503FFFF), 0xFF00u);
    Write8(0x05000000, 0x90);
    for (uint32_t o : {0u, 2u, 4u, 0x100u}) EXPECT_EQ(Read16(0x05000000 + o), 0x00FFu);

    Write32(0x01280000, 0x0000000E);  // bank 7 from a 32-bit write, command kept
    EXPECT_EQ(board->memory.flashBank, 7u);
    EXPECT_EQ(board->memory.flashCommand, 0x90u);
    Write32(0x01280000, 0x00000012);  // (0x12 >> 1) & 7 = 1
    EXPECT_EQ(board->memory.flashBank, 1u);
    EXPECT_EQ(Read16(0x05000000), 0x0089u);
}

TEST_F(Peripherals, FlashWindowWithoutGameFlash) {
    Boot();  // the BIOS-only romset has no region 1
    for (uint8_t select : {0, 2, 4}) {
        Write8(0x01280000, select);
        EXPECT_EQ(Read8(0x05000000), 0xFFu);
        EXPECT_EQ(Read32(0x05120000), 0x000000FFu);
        EXPECT_EQ(Read32(0x05120004), 0u);
    }
    Write8(0x05000000, 0x90);
    EXPECT_EQ(Read16(0x05000000), 0x00FFu);

    // A flash region shorter than its banks: the missing part reads as the absent block.
    NewLoad();
    AddIdleBios();
    AddFlash(FLASH_BANK_SIZE + 0x20002);
    loader->RegionBase(1)[FLASH_BANK_SIZE + 0x20000] = 0xAB;
    loader->RegionBase(1)[FLASH_BANK_SIZE + 0x20001] = 0xCD;
    Boot();
    Write8(0x01280000, 2);  // bank 1, 0x20002 bytes present
    EXPECT_EQ(Read32(0x0501FFFC), 0x0101FFFCu);
    EXPECT_EQ(Read32(0x05020000), 0x0000CDABu);  // two bytes present, then absent
    EXPECT_EQ(Read32(0x0502FFFE), 0x00FF0000u);
    EXPECT_EQ(Read32(0x05030000), 0x000000FFu);
    Write8(0x01280000, 4);  // bank 2: nothing present
    EXPECT_EQ(Read32(0x05000000), 0x000000FFu);
}

TEST_F(Peripherals, InputPageAssemblesBytes) {
    Boot();
    host.ports[0] = 0x12;
    host.ports[1] = 0x34;
    host.ports[2] = 0x56;
    host.ports[3] = 0x78;
    host.ports[4] = 0x9A;
    EXPECT_EQ(Read32(0x01200000), 0xFF34FF12u);
    EXPECT_EQ(Read16(0x01200000), 0xFF12u);
    EXPECT_EQ(Read16(0x01200001), 0x34FFu);
    EXPECT_EQ(Read8(0x01200004), 0x56u);
    EXPECT_EQ(Read32(0x01200004), 0xFF78FF56u);
    EXPECT_EQ(Read8(0x01200008), 0xFFu);
    EXPECT_EQ(Read16(0x0120000A), 0xFF9Au);
    EXPECT_EQ(Read32(0x01200100), 0xFFFFFFFFu);
    Write8(0x01200000, 0x00);  // writes are ignored
    EXPECT_EQ(Read8(0x01200000), 0x12u);
}

TEST_F(Peripherals, IdleDetectorStopsOnlyWithNothingPending) {
    Boot();
    Write16(0x030000A6, 1);
    Write16(0x030000A6, 1);
    EXPECT_EQ(Read16(0x030000A6), 2u);
    Write16(0x030000A6, 7);  // any other value is stored
    EXPECT_EQ(Read16(0x030000A6), 7u);
    Write16(0x030000A6, 0xFFFF);
    Write16(0x030000A6, 1);  // 16-bit wrap
    EXPECT_EQ(Read16(0x030000A6), 0u);
    Write32(0x030000A4, 0x00010000);  // 32-bit writes are plain
    EXPECT_EQ(Read16(0x030000A6), 1u);

    board->memory.idleReadCount = 0;
    board->cpu.stopRequest = 0;
    for (int i = 0; i < 15; ++i) Read16(0x030000A6);
    Read32(0x030000A4);  // other widths do not count
    Read8(0x030000A6);
    EXPECT_EQ(board->cpu.stopRequest, 0u);
    Read16(0x030000A6);
    EXPECT_EQ(board->cpu.stopRequest, 1u);

    board->cpu.stopRequest = 0;
    board->memory.idleReadCount = 0;
    SetReg(REG_INT_PENDING, 0x80000000);  // even a bit that is never offered
    for (int i = 0; i < 40; ++i) Read16(0x030000A6);
    EXPECT_EQ(board->cpu.stopRequest, 0u);
}

// The host's clock as the tests see it: 14:07:36 on Tuesday 2026-03-17.
void FixedTime(std::tm& out) {
    out = {};
    out.tm_hour = 14;
    out.tm_min = 7;
    out.tm_sec = 36;
    out.tm_mday = 17;
    out.tm_mon = 2;
    out.tm_year = 126;
    out.tm_wday = 2;
}

// Drives the clock chip as a game does, one PioOut write per clock level.
class SerialClockDriver {
public:
    explicit SerialClockDriver(AddressSpace& s) : space(s) {}
    void Select(bool on) { Pio(on ? PIO_CLOCK_ENABLE : 0); }
    void SendByte(uint8_t byte) {
        for (int i = 0; i < 8; ++i) {
            uint32_t data = (byte >> i) & 1 ? PIO_CLOCK_DATA : 0;
            Pio(PIO_CLOCK_ENABLE | data);
            Pio(PIO_CLOCK_ENABLE | data | PIO_CLOCK_SCLK);
        }
    }
    // The byte a read command shifts out: bit 0 is there after the command's last edge,
    // each further bit after the next rising edge.
    uint8_t ReceiveByte() {
        uint8_t byte = DataOut();
        for (int i = 1; i < 8; ++i) {
            Pio(PIO_CLOCK_ENABLE);
            Pio(PIO_CLOCK_ENABLE | PIO_CLOCK_SCLK);
            byte |= static_cast<uint8_t>(DataOut() << i);
        }
        return byte;
    }
    uint8_t Read(uint8_t command) {
        Select(false);
        SendByte(command);
        uint8_t value = ReceiveByte();
        Select(false);
        return value;
    }
    void Write(uint8_t command, uint8_t data) {
        Select(false);
        SendByte(command);
        SendByte(data);
        Select(false);
    }

private:
    AddressSpace& space;
    void Pio(uint32_t v) { space.Write32(SYSTEM_REGISTERS_BASE + REG_PIO_OUT, v); }
    uint8_t DataOut() { return (space.Read32(SYSTEM_REGISTERS_BASE + REG_PIO_IN) >> 28) & 1; }
};

// Powered on at 14:07:36 local time, the clock tells that time until frames have run.
TEST_F(Peripherals, SerialClockReadsLocalTimeAndKeepsItsRam) {
    host.localTime = FixedTime;
    Boot();
    SerialClockDriver chip(board->space);
    const struct {
        uint8_t command;
        uint8_t value;
    } reads[] = {{0x81, 0x36}, {0x83, 0x07}, {0x85, 0x14}, {0x87, 0x17},
                 {0x89, 0x03}, {0x8B, 0x02}, {0x8D, 0x26}, {0x91, 0x00}};
    for (auto r : reads) EXPECT_EQ(chip.Read(r.command), r.value) << std::hex << int(r.command);

    chip.Write(0xC2, 0x5A);
    EXPECT_EQ(board->memory.serialClock.ram[1], 0x5Au);
    EXPECT_EQ(chip.Read(0xC3), 0x5Au);
    chip.Write(0xC0, 0xA7);
    EXPECT_EQ(board->memory.serialClock.ram[0], 0xA7u);
    EXPECT_EQ(chip.Read(0xC1), 0xA7u);
    chip.Write(0xFE, 0x3C);
    EXPECT_EQ(chip.Read(0xFF), 0x3Cu);
    chip.Write(0x84, 0x99);  // clock writes change nothing
    EXPECT_EQ(chip.Read(0x85), 0x14u);

    // PioIn keeps its other bits; PioOut stores what was written.
    Write32(SYSTEM_REGISTERS_BASE + REG_PIO_IN, 0x00000055);
    chip.Select(false);
    EXPECT_EQ(Reg(REG_PIO_IN), 0x00000055u);
    EXPECT_EQ(Reg(REG_PIO_OUT), 0u);
    // 8- and 16-bit writes of PioOut only store.
    Write16(SYSTEM_REGISTERS_BASE + REG_PIO_OUT + 2, 0x0300);
    EXPECT_EQ(board->memory.serialClock.bitCounter, 0u);
}

// The time is the power-on moment and the frames run since, at 60 a second: a frame moves it
// on and a reset does not; a pinned start and a snapshot carry it over a day, a month, a
// year and a century, with the weekday the date has.
TEST_F(Peripherals, TheClockRunsWithTheFramesFromItsStart) {
    host.localTime = FixedTime;
    Boot();
    SerialClockDriver chip(board->space);
    const int64_t start = board->Clock().start;
    EXPECT_EQ(board->Clock().frames, 0u);
    for (int frame = 0; frame < 120; ++frame) board->RunFrame();
    EXPECT_EQ(board->Clock(), (MachineClock{start, 120}));
    EXPECT_EQ(chip.Read(0x81), 0x38);  // 14:07:38
    board->Reset();
    EXPECT_EQ(board->Clock().frames, 120u);

    // 2099-12-31 23:59:59, a Thursday, then 59 and 60 frames on.
    board->SetClock({4102444799, 0});
    std::vector<uint8_t> snapshot(board->SnapshotSize());
    board->SaveSnapshot(snapshot.data());
    const struct {
        uint64_t frames;
        uint8_t second, minute, hour, day, month, weekday, year;
    } times[] = {{59, 0x59, 0x59, 0x23, 0x31, 0x12, 0x04, 0x99},
                 {60, 0x00, 0x00, 0x00, 0x01, 0x01, 0x05, 0x00}};
    for (const auto& t : times) {
        board->SetClock({4102444799, t.frames});
        EXPECT_EQ(chip.Read(0x81), t.second) << t.frames;
        EXPECT_EQ(chip.Read(0x83), t.minute) << t.frames;
        EXPECT_EQ(chip.Read(0x85), t.hour) << t.frames;
        EXPECT_EQ(chip.Read(0x87), t.day) << t.frames;
        EXPECT_EQ(chip.Read(0x89), t.month) << t.frames;
        EXPECT_EQ(chip.Read(0x8B), t.weekday) << t.frames;
        EXPECT_EQ(chip.Read(0x8D), t.year) << t.frames;
    }
    ASSERT_TRUE(board->LoadSnapshot(snapshot.data(), static_cast<uint32_t>(snapshot.size())));
    EXPECT_EQ(board->Clock(), (MachineClock{4102444799, 0}));
}

TEST_F(Peripherals, FrameEndCoinsAndTheMask) {
    Boot();
    // Interrupt 24 while its mask bit is clear is lost, and stays lost.
    board->RunFrame();
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);
    SetReg(REG_INT_MASK, 1u << INT_FRAME_END);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);
    board->RunFrame();
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_FRAME_END);

    // A coin held for many frames raises its interrupt once, on the press; releasing raises
    // nothing; coin 2 has its own bit.
    SetReg(REG_INT_MASK, 1u << INT_COIN1 | 1u << INT_COIN2);
    int raised = 0;
    for (int frame = 0; frame < 30; ++frame) {
        host.ports[4] = (frame >= 5 && frame < 25) ? 0xEF : 0xFF;
        board->RunFrame();
        if (Reg(REG_INT_PENDING) & (1u << INT_COIN1)) {
            ++raised;
            EXPECT_EQ(frame, 5);
            SetReg(REG_INT_PENDING, 0);
        }
    }
    EXPECT_EQ(raised, 1);
    host.ports[4] = 0xDF;
    board->RunFrame();
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_COIN2);
}

TEST_F(Peripherals, StateRestoresFlashBankAndWindow) {
    AddFlash();
    Boot();
    std::vector<std::string> names;
    for (const StateChunk& c : host.stateFile.chunks) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"RAM", "FRAMEBUF", "TEXTURE", "SYSREGS", "VIDEOREGS",
                                               "BACKRAM", "TIMCNT", "BANK", "SE3208"}));
    EXPECT_EQ(host.stateFile.chunks[3].size, 0x5000u);
    EXPECT_EQ(host.stateFile.chunks[4].size, 0x200u);
    EXPECT_EQ(host.stateFile.chunks[6].size, 16u);
    EXPECT_EQ(host.stateFile.chunks[7].size, 1u);

    Write8(0x01280000, 4);  // bank 2
    Write32(0x02000000, 0x600DF00D);
    board->memory.timerAccumulator[3] = 0xABCD1234;
    ASSERT_TRUE(host.stateFile.Save(1));
    Write8(0x01280000, 6);  // bank 3
    Write32(0x02000000, 0);
    board->memory.timerAccumulator[3] = 0;
    host.stateFile.Load(1);
    EXPECT_EQ(board->memory.flashBank, 2u);
    EXPECT_EQ(Read32(0x05000040), 0x02000040u);
    EXPECT_EQ(Read32(0x02000000), 0x600DF00Du);
    EXPECT_EQ(board->memory.timerAccumulator[3], 0xABCD1234u);

    // The bank byte's low three bits select, as a bank select write does.
    {
        const uint8_t byte = 0xF9;
        ZipWriter writer;
        ASSERT_TRUE(writer.Begin("STATES/boardtest2.sta"));
        ASSERT_TRUE(writer.AddEntry("BANK", &byte, 1));
        ASSERT_TRUE(writer.Commit());
    }
    ASSERT_EQ(host.stateFile.Load(2), StateLoadResult::Loaded);
    EXPECT_EQ(board->memory.flashBank, 1u);
    EXPECT_EQ(Read32(0x05000040), 0x01000040u);
}

TEST_F(Peripherals, NvramIsCreatedAndReadBack) {
    Boot();
    EXPECT_FALSE(std::filesystem::exists("NVDATA/boardtest.DAT"));
    for (uint32_t i = 0; i < SRAM_SIZE; i += 4) Write32(0x01400000 + i, i * 2654435761u);
    EXPECT_TRUE(board->SaveNvram());

    ZipReader reader;
    ASSERT_TRUE(reader.Open("NVDATA/boardtest.DAT"));
    int index = reader.FindEntryByName("SRAM");
    ASSERT_EQ(index, 0);
    ZipEntryInfo info;
    ASSERT_TRUE(reader.GetEntryInfo(index, info));
    EXPECT_EQ(info.uncompressedSize, SRAM_SIZE);
    EXPECT_FALSE(reader.GetEntryInfo(1, info));
    reader.Close();

    std::memset(board->memory.sram, 0, SRAM_SIZE);
    AddIdleBios();
    Boot();
    for (uint32_t i = 0; i < SRAM_SIZE; i += 4) {
        ASSERT_EQ(Read32(0x01400000 + i), i * 2654435761u) << i;
    }
    // Without the file, SRAM keeps what it holds: a new board's is blank.
    romSet.shortName = "otherset";
    ASSERT_TRUE(board->Init());
    EXPECT_EQ(Read32(0x01400004), 4u * 2654435761u);
    Boot();
    EXPECT_EQ(Read32(0x01400004), 0u);
}

}  // namespace

namespace {

// Whatever the game does, every access stays inside the board's buffers (the sanitizer
// build checks this): accesses of every width at the edges of every page, then programs of
// random instructions.
TEST_F(Peripherals, GuestAccessesStayInBounds) {
    AddFlash(FLASH_BANK_SIZE + 3);  // a bank that ends in the middle of a word
    Boot();
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (uint32_t page = 0; page < 0x0600; ++page) {
        for (uint32_t offset : {0x0000u, 0x0001u, 0x00A6u, 0x0C04u, 0xFFFCu, 0xFFFDu, 0xFFFEu, 0xFFFFu}) {
            uint32_t a = page << 16 | offset;
            if (page == 0x0180 && (offset & 0xF000) == 0) continue;  // DMA set-up is below
            Write8(a, static_cast<uint8_t>(next()));
            Write16(a, static_cast<uint16_t>(next()));
            Write32(a, next());
            Read8(a);
            Read16(a);
            Read32(a);
        }
    }
    for (uint8_t bank = 0; bank < 8; ++bank) {
        Write8(0x01280000, static_cast<uint8_t>(bank << 1));
        for (uint32_t a : {0x05000000u, 0x05FFFFFDu, 0x05FFFFFFu, 0x05000001u + FLASH_BANK_SIZE / 2}) {
            Read16(a);
            Read32(a);
        }
    }
    // A transfer that runs off the end of main RAM and over the device pages.
    SetReg(REG_DMA_SOURCE, 0x027FFFF0);
    SetReg(REG_DMA_DEST, 0x0300FFF0);
    SetReg(REG_DMA_COUNT, 0x20000);
    SetReg(REG_DMA_CONTROL, 0x402);
    EXPECT_EQ(Reg(REG_DMA_COUNT), 0u);

    for (int program = 0; program < 8; ++program) {
        uint8_t* bios = Bios();
        for (uint32_t i = 4; i < BIOS_SIZE; ++i) bios[i] = static_cast<uint8_t>(next() >> 24);
        uint32_t entry = 0x100;
        std::memcpy(bios, &entry, 4);
        board->Reset();
        for (int frame = 0; frame < 2; ++frame) board->RunFrame();
    }
}

// A state file with one damaged entry is refused whole: the board's every byte, the
// processor's registers included, stays as it was (its snapshot shows it).
TEST_F(Peripherals, ADamagedStateLeavesTheBoardByteIdentical) {
    AddFlash();
    Boot();
    for (uint32_t i = 0; i < 0x40000; i += 4) Write32(0x02000000 + i, i * 2654435761u);
    Write8(0x01280000, 4);
    ASSERT_TRUE(host.stateFile.Save(1));
    std::ifstream in("STATES/boardtest1.sta", std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The data of an entry, by the local header that names it.
    auto Bent = [&good](const char* name) {
        std::vector<uint8_t> bytes = good;
        const size_t length = std::strlen(name);
        for (size_t i = 0; i + 30 + length <= bytes.size(); ++i) {
            if (bytes[i] != 'P' || bytes[i + 1] != 'K' || bytes[i + 2] != 3 || bytes[i + 3] != 4 ||
                bytes[i + 26] != length || std::memcmp(&bytes[i + 30], name, length) != 0)
                continue;
            const uint32_t packed =
                bytes[i + 18] | bytes[i + 19] << 8 | bytes[i + 20] << 16 | bytes[i + 21] << 24;
            bytes[i + 30 + length + packed / 2] ^= 0x5A;
            return bytes;
        }
        ADD_FAILURE() << "no entry " << name;
        return bytes;
    };
    Write8(0x01280000, 2);
    for (int frame = 0; frame < 3; ++frame) board->RunFrame();
    Write32(0x02000100, 0x12345678);
    std::vector<uint8_t> before(board->SnapshotSize()), after(board->SnapshotSize());
    board->SaveSnapshot(before.data());
    for (const char* name : {"RAM", "SYSREGS", "SE3208"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = Bent(name);
        std::ofstream("STATES/boardtest2.sta", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        testing::internal::CaptureStderr();
        EXPECT_EQ(host.stateFile.Load(2), StateLoadResult::Unreadable);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Unable to read STATES/boardtest2.sta: entry ") + name + " is damaged\n");
        board->SaveSnapshot(after.data());
        EXPECT_TRUE(before == after);
    }
    EXPECT_EQ(host.stateFile.Load(1), StateLoadResult::Loaded);
    board->SaveSnapshot(after.data());
    EXPECT_FALSE(before == after) << "the good file changes the board";
    EXPECT_EQ(board->memory.flashBank, 2u);
}

TEST_F(Peripherals, ANvramFileThatCannotBeWrittenIsReported) {
    Boot();
    std::filesystem::remove_all("NVDATA");
    std::ofstream("NVDATA") << "a file where the folder should be";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(board->SaveNvram());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to write NVDATA/boardtest.DAT: Not a directory\n");
}

}  // namespace
