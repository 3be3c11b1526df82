#pragma once
#include <cstdint>

#include "board/board_peripherals.h"  // VREG_PENDING, which the board counts up

// Video registers used by the display list walk and the frame output (offsets into the
// video register block).
constexpr uint32_t VREG_LIST_WRITE = 0x80;  // 16-bit, bits 0-10: ring write index
constexpr uint32_t VREG_LIST_READ = 0x82;   // 16-bit, bits 0-10: ring read index
constexpr uint32_t VREG_DRAW_FRONT = 0x8C;  // 8-bit, bit 7: draw into the displayed buffer
constexpr uint32_t VREG_PAGE = 0x8E;        // 16-bit, bit 0: displayed framebuffer
constexpr uint32_t VREG_SPACING = 0x90;     // 32-bit, bit 15: framebuffer 1 at +4 MB, else +1 MB

constexpr uint32_t RING_INDEX_MASK = 0x7FF;
// The pixels one RenderFrame draws at most: 16 layers of the whole 1024x512 drawing area,
// some hundred times a 320x240 screen. The rest of a list that passes it is dropped, so a
// list of huge blended records cannot stall the program for seconds a frame.
constexpr uint64_t FRAME_PIXEL_BUDGET = 16ull * 1024 * 512;
constexpr uint32_t SCREEN_WIDTH = 320;
constexpr uint32_t SCREEN_HEIGHT = 240;
