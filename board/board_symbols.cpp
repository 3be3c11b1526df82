/*
 * Builds a constant table of names, numbers and notes, and hands it out as a read-only view. The
 * numbers come from the constants the emulator itself uses, so a register moved there moves here
 * too. Block registers are a region's base plus an offset, while per-channel registers are left as
 * bare offsets for a program to add to a channel's address. No state is kept and no call has to
 * come first.
 */
#include "board/board_symbols.h"

#include "board/board_peripherals.h"
#include "board/board_regions.h"
#include "sound/sound_controller.h"
#include "video/video_controller.h"

namespace {

constexpr uint32_t SYS = SYSTEM_REGISTERS_BASE;
// The bases come from the memory map's regions, so symbols follow a block that is moved.
constexpr uint32_t VIDEO = VIDEO_REGISTERS_REGION.first;
constexpr uint32_t SOUND = SOUND_REGISTERS_REGION.first;

// Entries without a base are not addresses: they are offsets within a channel, strides or flag
// values. Channel 2's DMA count is at DMA0_CONTROL + 2 * DMA_CHANNEL + DMA_COUNT, and sound
// channel 3's start is at SOUND + 96 + SND_START.
constexpr BoardSymbol kSymbols[] = {
    // The system registers.
    {"DMA0_CONTROL", SYS + REG_DMA_CONTROL, "channel k at +16k: control, source, dest, count"},
    {"DMA_SOURCE", REG_DMA_SOURCE - REG_DMA_CONTROL, ""},
    {"DMA_DEST", REG_DMA_DEST - REG_DMA_CONTROL, ""},
    {"DMA_COUNT", REG_DMA_COUNT - REG_DMA_CONTROL, ""},
    {"DMA_CHANNEL", REG_DMA_CHANNEL_STRIDE, "from one channel's registers to the next's"},
    {"INT_ACK", SYS + REG_INT_ACK, "16-bit: low byte acks, high byte is the vector base"},
    {"INT_VECTOR_BASE", SYS + REG_INT_VECTOR_BASE, ""},
    {"INT_MASK", SYS + REG_INT_MASK, ""},
    {"INT_PENDING", SYS + REG_INT_PENDING, ""},
    {"TIMER0_CONTROL", SYS + REG_TIMER_CONTROL, "timer t at +8t: control, limit"},
    {"TIMER0_LIMIT", SYS + REG_TIMER_LIMIT, ""},
    {"TIMER_STRIDE", REG_TIMER_STRIDE, ""},
    {"PIO_OUT", SYS + REG_PIO_OUT, ""},
    {"PIO_IN", SYS + REG_PIO_IN, ""},
    {"SYSTEM", SYS, ""},
    // The other pages and blocks of the memory map.
    {"INPUT_PORTS", INPUT_PORTS_REGION.first, "port n at +2n (0-3), port 4 at +0x0A"},
    {"FLASH_BANK", FLASH_BANK_SELECT_REGION.first, ""},
    {"FLASH", FLASH_WINDOW_REGION.first, ""},
    {"SRAM", SRAM_REGION.first, ""},
    {"RAM", MAIN_RAM_REGION.first, ""},
    {"TEXMEM", TEXTURE_MEMORY_REGION.first, ""},
    {"FRAMEMEM", FRAME_MEMORY_REGION.first, ""},
    // The video controller's registers.
    {"VIDEO", VIDEO, ""},
    {"VREG_LIST_WRITE", VIDEO + VREG_LIST_WRITE, ""},
    {"VREG_LIST_READ", VIDEO + VREG_LIST_READ, ""},
    {"VREG_DRAW_FRONT", VIDEO + VREG_DRAW_FRONT, ""},
    {"VREG_PAGE", VIDEO + VREG_PAGE, ""},
    {"VREG_SPACING", VIDEO + VREG_SPACING, ""},
    {"VREG_PENDING", VIDEO + VREG_PENDING, ""},
    // The sound controller's registers.
    {"SOUND", SOUND, "channel k at +32k"},
    {"SND_STEP", SOUND_CH_STEP, ""},
    {"SND_FLAGS", SOUND_CH_FLAGS, ""},
    {"SND_START", SOUND_CH_START, "word address, left volume in the top byte"},
    {"SND_END", SOUND_CH_END, "word address, right volume in the top byte"},
    {"SOUND_KEY", SOUND + SOUND_KEY_ON, "16-bit: 0x8000|k keys channel k on, k keys it off"},
    {"SOUND_RATE", SOUND + SOUND_RATE_DIVISOR, ""},
    {"SOUND_LAST", SOUND + SOUND_LAST_CHANNEL, ""},
    {"SND_LOOP", SOUND_FLAG_LOOP, ""},
    {"SND_LOG8", SOUND_FLAG_LOG8, ""},
    {"SND_LIN8", SOUND_FLAG_LINEAR8, ""},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const BoardSymbol> BoardSymbols() { return kSymbols; }
