// The board checked rule by rule from the outside: every page of the map, the frame's
// budget and timer steps, interrupt delivery as a game sees it, and randomized runs of the
// timers and the serial clock against plain models of the chip behaviour.
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "board_fixture.h"
#include "core/zip_writer.h"
#include "platform/clock.h"

namespace {

class Conformance : public BoardFixture {};

// What one page of one table should be.
enum class Kind { Unmapped, Direct, Handlers };
template <typename H8, typename H16, typename H32>
struct PageExpect {
    Kind kind = Kind::Unmapped;
    const uint8_t* base = nullptr;  // for a direct page; null only says "direct somewhere"
    H8 handler8 = nullptr;
    H16 handler16 = nullptr;
    H32 handler32 = nullptr;
};
using ReadExpect = PageExpect<ReadHandler8, ReadHandler16, ReadHandler32>;
using WriteExpect = PageExpect<WriteHandler8, WriteHandler16, WriteHandler32>;

// One page of a table as the board mapped it: the host location of the page's first byte
// (null for a handler page) and its three handlers.
template <typename H8, typename H16, typename H32>
struct PageView {
    const uint8_t* directBase;
    H8 handler8;
    H16 handler16;
    H32 handler32;
};
template <typename H8, typename H16, typename H32>
PageView<H8, H16, H32> PageAt(const PageTable<H8, H16, H32>& table, uint32_t page) {
    const uintptr_t offset = table.directOffset[page];
    const uintptr_t first = uintptr_t(page) << 16;
    const uint8_t* base = offset ? reinterpret_cast<const uint8_t*>(offset + first) : nullptr;
    const auto& h = table.handlers[page];
    return {base, h.handler8, h.handler16, h.handler32};
}

// Checks one page of one table against what it should be; an unmapped page carries the
// same handlers as the unmapped reference page.
template <typename H8, typename H16, typename H32>
void ExpectPage(const PageView<H8, H16, H32>& actual, const PageExpect<H8, H16, H32>& expect,
                const PageView<H8, H16, H32>& unmapped, uint32_t page) {
    switch (expect.kind) {
    case Kind::Unmapped:
        ASSERT_EQ(actual.directBase, nullptr) << std::hex << page;
        ASSERT_EQ(actual.handler8, unmapped.handler8) << std::hex << page;
        ASSERT_EQ(actual.handler16, unmapped.handler16) << std::hex << page;
        ASSERT_EQ(actual.handler32, unmapped.handler32) << std::hex << page;
        break;
    case Kind::Direct:
        if (expect.base)
            ASSERT_EQ(actual.directBase, expect.base) << std::hex << page;
        else
            ASSERT_NE(actual.directBase, nullptr) << std::hex << page;
        break;
    case Kind::Handlers:
        ASSERT_EQ(actual.directBase, nullptr) << std::hex << page;
        ASSERT_EQ(actual.handler8, expect.handler8) << std::hex << page;
        ASSERT_EQ(actual.handler16, expect.handler16) << std::hex << page;
        ASSERT_EQ(actual.handler32, expect.handler32) << std::hex << page;
        break;
    }
}

TEST_F(Conformance, EveryPageIsMappedAsTheBoardTableSays) {
    AddFlash();
    Boot();
    // A page far from the map is the unmapped reference: no host memory, reads 0 at every
    // width, writes dropped.
    const auto unmappedRead = PageAt(board->space.read, 0xF000);
    const auto unmappedWrite = PageAt(board->space.write, 0xF000);
    ASSERT_EQ(unmappedRead.directBase, nullptr);
    ASSERT_EQ(unmappedWrite.directBase, nullptr);
    EXPECT_EQ(unmappedRead.handler8(board, 0xF0000000), 0u);
    EXPECT_EQ(unmappedRead.handler16(board, 0xF0000000), 0u);
    EXPECT_EQ(unmappedRead.handler32(board, 0xF0000000), 0u);

    const BoardMemory& m = board->memory;
    auto direct = [](const uint8_t* block, uint32_t first, uint32_t page) {
        return block + (static_cast<size_t>(page - first) << 16);
    };
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        ReadExpect r;
        WriteExpect w;
        if (page <= 0x0001) {
            r = {Kind::Direct, direct(Bios(), 0, page)};
        } else if (page == 0x0002) {
            r = {Kind::Direct, nullptr};  // the 64 KB past the BIOS chip: checked below
        } else if (page == 0x0120) {
            r = {Kind::Handlers, nullptr, InputRead8, InputRead16, InputRead32};
        } else if (page == 0x0128) {
            w = {Kind::Handlers, nullptr, FlashBankSelectWrite8, FlashBankSelectWrite16,
                 FlashBankSelectWrite32};
        } else if (page == 0x0140) {
            r = {Kind::Direct, m.sram};
            w = {Kind::Direct, m.sram};
        } else if (page == 0x0180) {
            r = {Kind::Direct, m.systemRegisters};
            w = {Kind::Handlers, nullptr, SystemWrite8, SystemWrite16, SystemWrite32};
        } else if (page >= 0x0200 && page <= 0x027F) {
            r = {Kind::Direct, direct(m.mainRam.get(), 0x0200, page)};
            w = {Kind::Direct, direct(m.mainRam.get(), 0x0200, page)};
        } else if (page == 0x0300) {
            r = {Kind::Handlers, nullptr, VideoRegisterRead8, VideoRegisterRead16, VideoRegisterRead32};
            w = {Kind::Handlers, nullptr, VideoRegisterWrite8, VideoRegisterWrite16, VideoRegisterWrite32};
        } else if (page >= 0x0380 && page <= 0x03FF) {
            r = {Kind::Direct, direct(m.textureMemory.get(), 0x0380, page)};
            w = {Kind::Direct, direct(m.textureMemory.get(), 0x0380, page)};
        } else if (page >= 0x0400 && page <= 0x047F) {
            r = {Kind::Direct, direct(m.frameMemory.get(), 0x0400, page)};
            w = {Kind::Direct, direct(m.frameMemory.get(), 0x0400, page)};
        } else if (page == 0x0480) {
            r = {Kind::Handlers, nullptr, SoundRead8, SoundRead16, SoundRead32};
            w = {Kind::Handlers, nullptr, SoundWrite8, SoundWrite16, SoundWrite32};
        } else if (page >= 0x0500 && page <= 0x05FF) {
            // Bank 0, loaded in full, outside the identifier mode: its bytes, but for the
            // last page, where a word wraps to the window's start.
            if (page < 0x05FF)
                r = {Kind::Direct, direct(m.flashWindow, 0x0500, page)};
            else
                r = {Kind::Handlers, nullptr, FlashRead8, FlashRead16, FlashRead32};
            w = {Kind::Handlers, nullptr, FlashWrite8, FlashWrite16, FlashWrite32};
        }

        ASSERT_NO_FATAL_FAILURE(ExpectPage(PageAt(board->space.read, page), r, unmappedRead, page));
        ASSERT_NO_FATAL_FAILURE(ExpectPage(PageAt(board->space.write, page), w, unmappedWrite, page));
    }
    for (uint32_t a = 0x00020000; a < 0x00030000; a += 0x1FFB) {
        EXPECT_EQ(Read8(a), 0u);
        EXPECT_EQ(Read16(a), 0u);
        EXPECT_EQ(Read32(a), 0u);
    }
}

TEST_F(Conformance, ChunksInOrderWithTheirSizesKindsAndBlocks) {
    Boot();
    const struct {
        const char* name;
        uint32_t size;
        uint8_t kind;
        const void* data;
    } expected[] = {
        {"RAM", 0x800000, ChunkMemory, board->memory.mainRam.get()},
        {"FRAMEBUF", 0x800000, ChunkMemory, board->memory.frameMemory.get()},
        {"TEXTURE", 0x800000, ChunkMemory, board->memory.textureMemory.get()},
        {"SYSREGS", 0x5000, ChunkMemory, board->memory.systemRegisters},
        {"VIDEOREGS", 0x200, ChunkMemory, board->video.registers},
        {"BACKRAM", 0x10000, ChunkMemory, board->memory.sram},
        {"TIMCNT", 16, ChunkMemory, board->memory.timerAccumulator},
        {"BANK", 1, ChunkMemory, &board->memory.flashBank},
        {"SE3208", 56, ChunkMemory, &board->cpu},
    };
    const auto& chunks = host.stateFile.chunks;
    ASSERT_EQ(chunks.size(), std::size(expected));
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].name, expected[i].name);
        EXPECT_EQ(chunks[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(chunks[i].kind, expected[i].kind) << expected[i].name;
        if (expected[i].data) {
            EXPECT_EQ(chunks[i].data, expected[i].data) << expected[i].name;
        }
    }
    // The bank chunk holds the bank number itself.
    Write8(0x01280000, 0x0C);  // bank 6
    EXPECT_EQ(*static_cast<const uint8_t*>(chunks[7].data), 6u);
}

// Init again on the same board clears IntMask and IntPending and selects bank 0; the rest of
// the board's state is what it was.
TEST_F(Conformance, InitAgainKeepsTheBoardsStateButTheInterrupts) {
    AddFlash();
    Boot();
    SetReg(REG_INT_MASK, 0xFFFFFFFF);
    SetReg(REG_INT_PENDING, 0x00001234);
    SetReg(REG_DMA_SOURCE, 0x02000040);
    SetReg(REG_TIMER_CONTROL, 0x0102);
    SetReg(0x4FFC, 0x5EED5EED);
    Write32(0x03000100, 0x0BADCAFE);
    Write32(0x01400010, 0x00C0FFEE);
    board->memory.timerAccumulator[1] = 0x00120034;
    Write8(0x01280000, 2);     // bank 1
    Write8(0x05000000, 0x90);  // identifier mode
    board->memory.serialClock.ram[5] = 0x66;
    Write32(0x02000000, 0x12345678);

    ASSERT_TRUE(board->Init());
    EXPECT_EQ(Reg(REG_INT_MASK), 0u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);
    EXPECT_EQ(Reg(REG_DMA_SOURCE), 0x02000040u);
    EXPECT_EQ(Reg(REG_TIMER_CONTROL), 0x0102u);
    EXPECT_EQ(Reg(0x4FFC), 0x5EED5EEDu);
    EXPECT_EQ(Read32(0x03000100), 0x0BADCAFEu);
    EXPECT_EQ(Read32(0x01400010), 0x00C0FFEEu);  // no NVRAM file: SRAM kept
    EXPECT_EQ(board->memory.timerAccumulator[1], 0x00120034u);
    EXPECT_EQ(board->memory.flashBank, 0u);
    EXPECT_EQ(board->memory.flashCommand, 0x90u);
    EXPECT_EQ(Read16(0x05000000), 0x0089u);  // bank 0, still in identifier mode
    EXPECT_EQ(board->memory.serialClock.ram[5], 0x66u);
    EXPECT_EQ(Read32(0x02000000), 0u);  // main RAM is a new, zeroed block
    EXPECT_EQ(board->cpu.PC, 0x400u);   // the idle BIOS's reset vector
}

// Each loaded romset gets a board of its own: nothing of the previous one is left in it.
TEST_F(Conformance, ANewBoardStartsFromItsPowerOnState) {
    AddFlash();
    Boot();
    SetReg(REG_DMA_SOURCE, 0x02000040);
    Write32(0x03000100, 0x0BADCAFE);
    Write32(0x01400010, 0x00C0FFEE);
    Write8(0x01280000, 2);
    Write8(0x05000000, 0x90);
    board->memory.serialClock.ram[5] = 0x66;
    board->video.blitter.state.tint = 0x123456;

    Boot();
    EXPECT_EQ(Reg(REG_DMA_SOURCE), 0u);
    EXPECT_EQ(Read32(0x03000100), 0u);
    EXPECT_EQ(Read32(0x01400010), 0u);  // no NVRAM file: the SRAM of a new board
    EXPECT_EQ(board->memory.flashCommand, 0u);
    EXPECT_EQ(Read32(0x05000000), 0x00000000u);  // bank 0 of the flash, word 0
    EXPECT_EQ(board->memory.serialClock.ram[5], 0u);
    EXPECT_EQ(board->video.blitter.state.tint, 0u);
}

// The NVRAM entry is found without regard to case; a short entry fills only its bytes.
TEST_F(Conformance, NvramEntryAnyCaseAndShort) {
    Create();
    std::memset(board->memory.sram, 0x11, SRAM_SIZE);
    uint8_t head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.Begin("NVDATA/boardtest.DAT"));
        ASSERT_TRUE(writer.AddEntry("sRaM", head, sizeof head));
        ASSERT_TRUE(writer.Commit());
    }
    ASSERT_TRUE(board->Init());
    EXPECT_EQ(Read32(0x01400000), 0x04030201u);
    EXPECT_EQ(Read32(0x01400004), 0x08070605u);
    EXPECT_EQ(Read32(0x01400008), 0x11111111u);
    EXPECT_EQ(Read8(0x0140FFFF), 0x11u);
}

// A frame is 512 slices of 1399 instructions: a loop of two instructions after one set-up
// instruction has run its addition exactly half the budget's times after each frame.
TEST_F(Conformance, FrameRunsExactlyTheBudget) {
    Load(R"(
    .org 0
    .word start
    .org 0x400
start:
    movi r6, 0
loop:
    addi r6, r6, 1
    bra loop
)");
    Boot();
    board->RunFrame();
    EXPECT_EQ(board->cpu.R[6], 716288u / 2);
    board->RunFrame();
    EXPECT_EQ(board->cpu.R[6], 716288u);
}

TEST_F(Conformance, FrameAdvancesEachTimerWithItsInterrupt) {
    Boot();
    // 512 advances of 1399 ticks, each truncated after the division by the prescale,
    // without reaching the compare value.
    const uint32_t prescales[4] = {255, 13, 100, 37};
    for (uint32_t t = 0; t < 4; ++t) {
        SetReg(REG_TIMER_CONTROL + t * REG_TIMER_STRIDE, prescales[t] << 8 | 3);
        SetReg(REG_TIMER_LIMIT + t * REG_TIMER_STRIDE, 0xFFFF);
    }
    board->RunFrame();
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(board->memory.timerAccumulator[t], 512u * ((1399u * 65536u) / prescales[t])) << t;

    // Each timer alone raises its own interrupt number.
    const uint32_t numbers[4] = {0, 1, 9, 10};
    SetReg(REG_INT_MASK, 0x00FFFFFF & ~(1u << INT_FRAME_END));
    for (uint32_t t = 0; t < 4; ++t) {
        for (uint32_t u = 0; u < 4; ++u) {
            SetReg(REG_TIMER_CONTROL + u * REG_TIMER_STRIDE, u == t ? 0x0101u : 0u);
            SetReg(REG_TIMER_LIMIT + u * REG_TIMER_STRIDE, 0);
        }
        SetReg(REG_INT_PENDING, 0);
        board->RunFrame();
        EXPECT_EQ(Reg(REG_INT_PENDING), 1u << numbers[t]) << t;
    }
}

// A timer that fires in every slice and a game that acknowledges it and then only polls
// VREG_PENDING: each delivered interrupt starts the idle count again, so the game gets 16
// polls in every slice, not only in the first.
TEST_F(Conformance, EachDeliveredInterruptRestartsTheIdleCount) {
    Load(R"(
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0}
    movi r0, 0
    stb r0, [INT_ACK]
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, 1
    stw r0, [INT_MASK]
    movi r0, 1398
    stw r0, [TIMER0_LIMIT]
    movi r0, 0x0103
    stw r0, [TIMER0_CONTROL]
    movi r6, 0
    setf 13
loop:
    ldhu r0, [VREG_PENDING]
    addi r6, r6, 1
    bra loop
)");
    Boot();
    board->RunFrame();
    // 15 additions in the first slice (the 16th poll stops it before its addition), then
    // 16 in each of the other 511.
    EXPECT_EQ(board->cpu.R[6], 15u + 16u * 511u);
}

// The road of a coin: the press is seen at the end of a frame, and the game's vectored
// handler runs after the first slice of the next frame, reads port 4 and acknowledges.
TEST_F(Conformance, CoinPressReachesTheGameAfterTheFirstSliceOfTheNextFrame) {
    Load(R"(
    .org 0
    .word start
    .org 4 * (3 * 32 + 12)      ; vector base 3, interrupt 12
    .word coin
    .org 0x400
coin:
    push {r0}
    ldbu r0, [INPUT_PORTS + 0xA]
    stw r0, [0x02000000]
    stw r6, [0x02000004]
    movi r0, 12
    stb r0, [INT_ACK]
    ldw r0, [INT_PENDING]
    stw r0, [0x02000008]
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, 0x1000
    stw r0, [INT_MASK]          ; IntMask: coin 1 only
    movi r0, 0x031F
    sth r0, [INT_ACK]           ; vector base 3
    movi r6, 0
    setf 12
    setf 13
loop:
    addi r6, r6, 1
    bra loop
)");
    Boot();
    board->RunFrame();
    host.ports[4] = 0xEF;
    board->RunFrame();
    EXPECT_EQ(Reg(REG_INT_PENDING), 1u << INT_COIN1);
    EXPECT_EQ(Ram(0), 0u);
    const uint32_t before = board->cpu.R[6];
    // 1399 instructions of the two-instruction loop: 700 additions when the slice starts on
    // the addition, 699 when it starts on the branch.
    const uint32_t additions = board->cpu.PC == symbols["loop"] ? 700u : 699u;
    board->RunFrame();
    EXPECT_EQ(Ram(0), 0xEFu);
    EXPECT_EQ(Ram(8), 0u);  // acknowledged
    EXPECT_EQ(Ram(4) - before, additions);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0u);
}

TEST_F(Conformance, FrameTimeGoesToTheCpuProfileSlot) {
    Boot();
    board->RunFrame();
    using Start = std::pair<int, std::string>;
    EXPECT_EQ(host.profileStarts, (std::vector<Start>{{PROFILE_CPU, "CPU"}}));
    EXPECT_EQ(host.profileStops, (std::vector<int>{PROFILE_CPU}));
}

// ---- Timers against a plain model ----

struct TimerModel {
    uint32_t control[4] = {};
    uint32_t limit[4] = {};
    uint32_t accumulator[4] = {};
    uint32_t mask = 0;
    uint32_t pending = 0;
    uint32_t fired = 0;

    void Advance(uint32_t t, uint32_t n, uint32_t ticks) {
        if (!(control[t] & 1)) return;
        uint32_t prescale = (control[t] >> 8) & 0xFF;
        if (prescale == 0) prescale = 256;  // the board's reading of a zero prescale
        accumulator[t] += (ticks * 65536u) / prescale;
        uint32_t integer = accumulator[t] >> 16;
        uint32_t compare = limit[t] & 0xFFFF;
        if (!(integer > compare)) return;
        ++fired;
        if (mask & (1u << n)) pending |= 1u << n;
        if (control[t] & 2) {
            accumulator[t] = ((integer - compare) << 16) | (accumulator[t] & 0xFFFF);
        } else {
            control[t] &= ~1u;
            accumulator[t] = 0;
        }
    }
};

TEST_F(Conformance, TimersMatchAPlainModel) {
    Boot();
    std::mt19937 rng(20261221);
    auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const uint32_t numbers[4] = {0, 1, 9, 10};
    TimerModel model;
    for (int step = 0; step < 200000; ++step) {
        uint32_t t = below(4);
        switch (below(16)) {
        case 0: {  // control: enable, periodic, prescale (often small or 0), noise elsewhere
            uint32_t prescale = below(3) == 0 ? below(4) : below(256);
            uint32_t v = (rng() & 0xFFFF00FCu) | prescale << 8 | below(4);
            model.control[t] = v;
            SetReg(REG_TIMER_CONTROL + t * REG_TIMER_STRIDE, v);
            break;
        }
        case 1: {  // compare value: often within a few advances, upper bits are noise
            uint32_t v = (rng() & 0xFFFF0000u) | (below(2) ? below(4000) : below(0x10000));
            model.limit[t] = v;
            SetReg(REG_TIMER_LIMIT + t * REG_TIMER_STRIDE, v);
            break;
        }
        case 2:
            model.mask = rng();
            SetReg(REG_INT_MASK, model.mask);
            break;
        case 3:
            model.pending = 0;
            SetReg(REG_INT_PENDING, 0);
            break;
        case 4: {  // an accumulator near the 32-bit wrap, as a loaded state could leave it
            uint32_t v = below(2) ? 0xFFFF0000u + below(0x10000) : static_cast<uint32_t>(rng());
            model.accumulator[t] = v;
            board->memory.timerAccumulator[t] = v;
            break;
        }
        case 5: {  // any tick count a 32-bit product can carry
            uint32_t ticks = below(0x10000);
            model.Advance(t, numbers[t], ticks);
            AdvanceTimer(board->memory, t, numbers[t], ticks);
            break;
        }
        default:  // one slice's advance of all four, in the frame's order
            for (uint32_t u = 0; u < 4; ++u) {
                model.Advance(u, numbers[u], 1399);
                AdvanceTimer(board->memory, u, numbers[u], 1399);
            }
            break;
        }
        for (uint32_t u = 0; u < 4; ++u) {
            ASSERT_EQ(board->memory.timerAccumulator[u], model.accumulator[u])
                << "step " << step << " timer " << u;
            ASSERT_EQ(Reg(REG_TIMER_CONTROL + u * REG_TIMER_STRIDE), model.control[u]) << "step " << step;
            ASSERT_EQ(Reg(REG_TIMER_LIMIT + u * REG_TIMER_STRIDE), model.limit[u]) << "step " << step;
        }
        ASSERT_EQ(Reg(REG_INT_PENDING), model.pending) << "step " << step;
    }
    EXPECT_GT(model.fired, 10000u);  // the run reached the compare paths, not only the sums
}

// ---- Serial clock against a plain model ----

std::tm clockNow;
void ClockNow(std::tm& out) { out = clockNow; }

uint8_t ModelBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

struct ClockModel {
    uint8_t counter = 0;
    uint8_t previous = 0;
    uint32_t shift = 0;
    uint8_t command = 0;
    uint8_t output = 0;
    uint8_t ram[32] = {};
    uint32_t pioIn = 0;
    uint32_t clockReads = 0, ramReads = 0, ramWrites = 0;

    void Write(uint32_t v) {
        if (!((v >> 24) & 1)) {
            counter = 0;
            previous = 0;
            shift = 0;
            command = 0;
        }
        uint32_t bit = 1u << (counter % 32);
        if ((v >> 28) & 1)
            shift |= bit;
        else
            shift &= ~bit;
        uint8_t level = (v >> 25) & 1;
        if (level != previous && level != 0) {
            counter = static_cast<uint8_t>(counter + 1);
            if (counter == 8) {
                uint32_t value = shift;
                uint8_t out = 0;
                if (value == 0x81) out = ModelBcd(clockNow.tm_sec);
                if (value == 0x83) out = ModelBcd(clockNow.tm_min);
                if (value == 0x85) out = ModelBcd(clockNow.tm_hour);
                if (value == 0x87) out = ModelBcd(clockNow.tm_mday);
                if (value == 0x89) out = ModelBcd(clockNow.tm_mon + 1);
                if (value == 0x8B) out = ModelBcd(clockNow.tm_wday);
                if (value == 0x8D) out = ModelBcd(clockNow.tm_year % 100);
                if (value >= 0x81 && value <= 0x8D && (value & 1)) ++clockReads;
                if (value > 0xC0) {
                    out = ram[(value >> 1) & 31];
                    ++ramReads;
                }
                output = out;
                command = static_cast<uint8_t>(value & 0xFF);
                counter = 9;
            }
            if (counter == 17 && !(command & 1)) {
                uint8_t data = static_cast<uint8_t>((shift >> 9) & 0xFF);
                if (command >= 0xC0) {
                    ram[(command >> 1) & 31] = data;
                    ++ramWrites;
                }
            }
        }
        previous = level;
        uint32_t j = ((counter + 256u - 9u) % 256u) % 32u;
        pioIn &= ~(1u << 28);
        if (j < 8) pioIn |= static_cast<uint32_t>((output >> j) & 1) << 28;
    }
};

TEST_F(Conformance, SerialClockMatchesAPlainModel) {
    std::mt19937 rng(7);
    auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    clockNow = {};
    clockNow.tm_sec = 59;
    clockNow.tm_min = 42;
    clockNow.tm_hour = 23;
    clockNow.tm_mday = 31;
    clockNow.tm_mon = 11;
    clockNow.tm_year = 199;
    clockNow.tm_wday = 4;  // 2099-12-31 is a Thursday
    // The time of power-on, which no frame moves on here.
    host.localTime = ClockNow;
    Boot();

    ClockModel model;
    std::memcpy(model.ram, board->memory.serialClock.ram, 32);
    model.counter = board->memory.serialClock.bitCounter;
    model.previous = board->memory.serialClock.previousClock;
    model.shift = board->memory.serialClock.shiftRegister;
    model.command = board->memory.serialClock.command;
    model.output = board->memory.serialClock.output;
    model.pioIn = Reg(REG_PIO_IN);
    uint32_t pioOut = Reg(REG_PIO_OUT);

    const uint8_t commands[] = {0x81, 0x83, 0x85, 0x87, 0x89, 0x8B, 0x8D, 0x80, 0x84,
                                0xC0, 0xC1, 0xC2, 0xC3, 0xFE, 0xFF, 0x00, 0x91};
    // Data out is looked at after every write, as a game reads it.
    auto write = [&](uint32_t v) {
        model.Write(v);
        pioOut = v;
        Write32(SYSTEM_REGISTERS_BASE + REG_PIO_OUT, v);
        ASSERT_EQ(Reg(REG_PIO_IN), model.pioIn) << std::hex << v;
        ASSERT_EQ(board->memory.serialClock.bitCounter, model.counter) << std::hex << v;
    };
    for (int transaction = 0; transaction < 3000; ++transaction) {
        int mode = static_cast<int>(below(4));
        if (mode <= 1) {
            // A game's transfer: chip enable low, a command byte, then a data byte, one
            // clock level per write, with noise in the other bits.
            uint32_t noise = rng() & ~(PIO_CLOCK_ENABLE | PIO_CLOCK_SCLK | PIO_CLOCK_DATA);
            write(noise);
            uint32_t byte = below(2) ? commands[below(std::size(commands))] : below(256);
            uint32_t data = below(256);
            for (int i = 0; i < 16; ++i) {
                uint32_t bit = ((i < 8 ? byte >> i : data >> (i - 8)) & 1) ? PIO_CLOCK_DATA : 0;
                write(noise | PIO_CLOCK_ENABLE | bit);
                if (mode == 1 && below(4) == 0) write(noise | PIO_CLOCK_ENABLE | bit);  // level held
                write(noise | PIO_CLOCK_ENABLE | bit | PIO_CLOCK_SCLK);
            }
        } else {
            // Free writes; now and then the chip stays selected long enough for the 8-bit
            // bit counter to wrap round to another command.
            bool longRun = below(8) == 0;
            int count = longRun ? 2000 : static_cast<int>(below(64));
            for (int i = 0; i < count; ++i) {
                uint32_t v = rng();
                if (longRun || below(24) != 0) v |= PIO_CLOCK_ENABLE;
                write(v);
            }
        }
        // Narrow writes of PioOut only store; writes of PioIn store.
        if (below(8) == 0) {
            uint16_t half = static_cast<uint16_t>(rng());
            Write16(SYSTEM_REGISTERS_BASE + REG_PIO_OUT + 2 * below(2), half);
            Write8(SYSTEM_REGISTERS_BASE + REG_PIO_OUT + below(4), static_cast<uint8_t>(rng()));
            pioOut = Reg(REG_PIO_OUT);
        }
        if (below(16) == 0) {
            model.pioIn = rng();
            Write32(SYSTEM_REGISTERS_BASE + REG_PIO_IN, model.pioIn);
        }

        const SerialClock& c = board->memory.serialClock;
        ASSERT_EQ(c.bitCounter, model.counter) << transaction;
        ASSERT_EQ(c.previousClock, model.previous) << transaction;
        ASSERT_EQ(c.shiftRegister, model.shift) << transaction;
        ASSERT_EQ(c.command, model.command) << transaction;
        ASSERT_EQ(c.output, model.output) << transaction;
        ASSERT_EQ(std::memcmp(c.ram, model.ram, 32), 0) << transaction;
        ASSERT_EQ(Reg(REG_PIO_IN), model.pioIn) << transaction;
        ASSERT_EQ(Reg(REG_PIO_OUT), pioOut) << transaction;
    }
    EXPECT_GT(model.clockReads, 100u);
    EXPECT_GT(model.ramReads, 300u);
    EXPECT_GT(model.ramWrites, 100u);
}

}  // namespace
