#pragma once
#include <cstdint>

#include "core/register_block.h"
#include "video/blitter.h"
#include "video/draw_list_copy.h"

class Host;
class StateVisitor;
struct FrameTexture;

// Video registers used by the display list walk and the frame output (offsets into the
// video register block).
constexpr uint32_t VREG_LIST_WRITE = 0x80;  // 16-bit, bits 0-10: ring write index
constexpr uint32_t VREG_LIST_READ = 0x82;   // 16-bit, bits 0-10: ring read index
constexpr uint32_t VREG_DRAW_FRONT = 0x8C;  // 8-bit, bit 7: draw into the displayed buffer
constexpr uint32_t VREG_PAGE = 0x8E;        // 16-bit, bit 0: displayed framebuffer
constexpr uint32_t VREG_SPACING = 0x90;     // 32-bit, bit 15: framebuffer 1 at +4 MB, else +1 MB
// 16-bit: frames queued. A write of 1 counts up, each end of list counts down; the board's
// idle detector watches the game poll it.
constexpr uint32_t VREG_PENDING = 0xA6;

constexpr uint32_t RING_INDEX_MASK = 0x7FF;
// The pixels one RenderFrame draws at most: 16 layers of the whole 1024x512 drawing area,
// some hundred times a 320x240 screen. The rest of a list that passes it is dropped, so a
// list of huge blended records cannot stall the program for seconds a frame.
constexpr uint64_t FRAME_PIXEL_BUDGET = 16ull * 1024 * 512;
constexpr uint32_t SCREEN_WIDTH = 320;
constexpr uint32_t SCREEN_HEIGHT = 240;
// The state a state file keeps of the register block: its first 512 bytes.
constexpr uint32_t VIDEO_STATE_BYTES = 0x200;

// The board's video controller: its register block (the page at 0x03000000), the drawing
// engine that walks the ring of drawing records in texture memory, and the frame output. It
// draws in the texture and frame memory it is attached to, which belong to the board.
class VideoController : public RegisterWindow {
public:
    Blitter blitter;
    FrameTexture* frameTexture = nullptr;  // the host's, between Open and Close
    bool listDropped = false;              // a drawing list was cut short (reported once)
    // While set, Render keeps a copy of the drawing list it walks (for a viewer).
    bool keepDrawList = false;
    DrawListCopy lastDrawList;

    // The memory it draws from and into (either may be null: then nothing is drawn).
    void Attach(const uint8_t* textureMemory, uint8_t* frameMemory);
    const uint8_t* TextureMemory() const { return texture; }
    uint8_t* FrameMemory() const { return frame; }

    // The register window is plain storage, except that a 16-bit write of 1 at VREG_PENDING
    // counts the stored word up (16-bit wrap).
    void Write16(uint32_t address, uint16_t value);

    // The frame texture from the host, and back.
    void Open(Host* host);
    void Close(Host* host);
    // The drawing list from the ring's read index up to its end (not while paused), then the
    // displayed framebuffer into the frame texture, handed to the host.
    void Render(Host* host, bool paused);
    // The drawing list consumed undrawn; the other framebuffer is displayed.
    void Skip();

    // The register block (the state file's "VIDEOREGS": its first VIDEO_STATE_BYTES), then
    // the drawing engine's latched state and palette cache, which only snapshots keep.
    void Serialize(StateVisitor& visitor);
    // After a state file's load: the palette cache is made again from palette memory when
    // it is next used.
    void StateFileLoaded() { blitter.paletteCache.index = -1; }

private:
    const uint8_t* texture = nullptr;
    uint8_t* frame = nullptr;

    void KeepDrawList(uint32_t first, uint32_t end, uint32_t framebufferOffset);
};
