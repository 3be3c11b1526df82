/*
 * Keeps a register block and once per frame turns the drawing records queued in texture memory
 * into pixels in frame memory, then hands the displayed framebuffer to the host. Register writes
 * move the ring's write index; Render consumes records from the read index through the blitter,
 * and Skip consumes them without drawing. Finishing a list flips the page bit, so the two
 * framebuffers swap roles on the next Render. Attach must supply both memories before anything is
 * drawn, and Open the texture before anything is shown.
 */
#include "video/video_controller.h"

#include <cstring>

#include "core/console.h"
#include "core/frame_texture.h"
#include "core/host.h"
#include "core/state_visitor.h"

namespace {

uint16_t Reg16(const uint8_t* registers, uint32_t offset) {
    return LoadRegister<uint16_t>(registers, offset);
}
void SetReg16(uint8_t* registers, uint32_t offset, uint16_t v) { StoreRegister(registers, offset, v); }
uint32_t Reg32(const uint8_t* registers, uint32_t offset) {
    return LoadRegister<uint32_t>(registers, offset);
}

// At each end of list: one queued frame less, and the other framebuffer is displayed.
void EndOfList(uint8_t* registers) {
    uint8_t& pending = registers[VREG_PENDING];
    // Stops at zero, since the byte would otherwise wrap to 255 queued frames.
    if (pending != 0) --pending;
    SetReg16(registers, VREG_PAGE, Reg16(registers, VREG_PAGE) ^ 1);
}

}  // namespace

// Both pointers are borrowed and may be null: Render then draws nothing. Texture memory also holds
// the command ring, starting at its first byte.
void VideoController::Attach(const uint8_t* textureMemory, uint8_t* frameMemory) {
    texture = textureMemory;
    frame = frameMemory;
}

// Writing 1 to the pending register adds one to its count instead of replacing it: with 2 queued,
// it becomes 3. Other values are stored as they are.
void VideoController::Write16(uint32_t address, uint16_t value) {
    if ((address & 0xFFFF) == VREG_PENDING && value == 1)
        value = static_cast<uint16_t>(LoadRegister<uint16_t>(registers, address) + 1);
    StoreRegister(registers, address, value);
}

void VideoController::Render(Host* host, bool paused) {
    // With bit 15 set and page 1, the displayed buffer starts at frame + 0x400000 and the drawn
    // one at frame. Both are chosen before EndOfList can flip the page, so a list drawn now
    // normally appears on the next call.
    const uint32_t spacing = (Reg32(registers, VREG_SPACING) & 0x8000) ? 0x400000 : 0x100000;
    const bool page = Reg16(registers, VREG_PAGE) & 1;
    uint8_t* displayed = frame ? frame + (page ? spacing : 0) : nullptr;
    uint8_t* drawn = frame ? frame + (page ? 0 : spacing) : nullptr;

    if (!paused && frame && texture) {
        // While frames are skipped, drawing straight into the displayed buffer makes the
        // rendered frame show the newest picture.
        int32_t frameskip = host ? host->FrameSkip() : 0;
        int32_t skipLevel = host ? host->SkipLevel() : 0;
        if ((registers[VREG_DRAW_FRONT] & 0x80) || frameskip > 0 || (frameskip == -1 && skipLevel > 0))
            drawn = displayed;

        if (host) host->ProfileStart(PROFILE_VIDEO, "Video Generation");
        uint16_t* destination = reinterpret_cast<uint16_t*>(drawn);
        const uint32_t start = Reg16(registers, VREG_LIST_READ) & RING_INDEX_MASK;
        const uint32_t write = Reg16(registers, VREG_LIST_WRITE) & RING_INDEX_MASK;
        uint32_t read = start;
        const uint64_t drawnBefore = blitter.pixelsDrawn;
        while (read != write) {
            const auto* record = reinterpret_cast<const DrawCommand*>(texture + read * COMMAND_SIZE);
            bool end;
            // Tested before each record, so the last one drawn may overshoot the budget.
            if (blitter.pixelsDrawn - drawnBefore < FRAME_PIXEL_BUDGET) {
                end = blitter.ExecuteCommand(*record, destination, texture);
            } else {
                // Past the budget the records up to the end of the list are consumed undrawn.
                end = record->bytes[0] & CMD_END;
                // The flag limits the message to the first dropped record; nothing in this
                // function clears it.
                if (!listDropped) {
                    Console& console = host ? *host : StandardErrorConsole();
                    console.ConsoleMessage(
                        "A drawing list passed %llu pixels in one frame; the rest of it was not drawn",
                        static_cast<unsigned long long>(FRAME_PIXEL_BUDGET));
                }
                listDropped = true;
            }
            read = (read + 1) & RING_INDEX_MASK;
            if (end) {
                EndOfList(registers);
                break;
            }
        }
        // The index is stored masked, and left untouched if the ring was empty.
        if (read != start) SetReg16(registers, VREG_LIST_READ, static_cast<uint16_t>(read));
        if (keepDrawList && read != start) KeepDrawList(start, read, static_cast<uint32_t>(drawn - frame));
        if (host) host->ProfileStop(PROFILE_VIDEO);
    }

    if (host) host->ProfileStart(PROFILE_FRAMEBUFFER_COPY, "Framebuffer Copy");
    if (frameTexture) {
        frameTexture->source = displayed;
        frameTexture->sourcePitch = FRAMEBUFFER_STRIDE * 2;
        int pitch = 0;
        void* pixels = nullptr;
        // Runs while paused too. Rows are copied one by one because the texture's pitch may differ
        // from the framebuffer's.
        if (displayed && frameTexture->fill && frameTexture->Lock(pitch, pixels)) {
            pitch &= ~1;
            for (uint32_t y = 0; y < SCREEN_HEIGHT; ++y)
                std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                            displayed + y * FRAMEBUFFER_STRIDE * 2, SCREEN_WIDTH * 2);
            frameTexture->Unlock();
        }
        if (host) host->DrawFrame(frameTexture);
    }
    if (host) host->ProfileStop(PROFILE_FRAMEBUFFER_COPY);
}

void VideoController::KeepDrawList(uint32_t first, uint32_t end, uint32_t framebufferOffset) {
    lastDrawList.records.clear();
    // Copies the records, so the kept list survives later writes to the ring. The index wraps, so
    // end may be below first.
    for (uint32_t i = first; i != end; i = (i + 1) & RING_INDEX_MASK)
        lastDrawList.records.push_back(*reinterpret_cast<const DrawCommand*>(texture + i * COMMAND_SIZE));
    lastDrawList.firstIndex = first;
    lastDrawList.framebufferOffset = framebufferOffset;
}

void VideoController::Skip() {
    const uint32_t start = Reg16(registers, VREG_LIST_READ) & RING_INDEX_MASK;
    const uint32_t write = Reg16(registers, VREG_LIST_WRITE) & RING_INDEX_MASK;
    uint32_t read = start;
    if (texture) {
        while (read != write) {
            uint8_t flags = texture[read * COMMAND_SIZE];
            read = (read + 1) & RING_INDEX_MASK;
            if (flags & CMD_END) break;
        }
    }
    if (read != start) SetReg16(registers, VREG_LIST_READ, static_cast<uint16_t>(read));
    // Runs even when no record carried CMD_END, whereas Render ends a list only on such a record.
    EndOfList(registers);
}

namespace {

// Latched values as records can make them: the span loops rely on these ranges (a texture
// side of 8 to 1024 texels, one of four formats, a bank of the 16), so a state holding
// others is not one this controller made.
bool PlausibleLatchedState(const void* bytes) {
    BlitterState s;
    std::memcpy(&s, bytes, sizeof s);
    // Zero passes too. The power-of-two test matters because the span loops wrap coordinates with
    // side - 1: 256 & 255 is 0 and passes, 384 & 383 is 256 and fails.
    auto side = [](uint16_t v) { return v == 0 || (v >= 8 && v <= 1024 && (v & (v - 1)) == 0); };
    return side(s.textureWidth) && side(s.textureHeight) && s.texelFormat < 4 && s.paletteBank < 16 &&
           s.tiled < 2 && s.paletteIndex < 8192 && s.sourceSelector < 64 && s.destinationSelector < 64;
}

}  // namespace

void VideoController::Serialize(StateVisitor& visitor) {
    visitor.Entry("VIDEOREGS", registers, VIDEO_STATE_BYTES);
    // The two pieces together cover the whole register block once.
    visitor.Extra(registers + VIDEO_STATE_BYTES, REGISTER_BLOCK_SIZE - VIDEO_STATE_BYTES);
    visitor.Value(blitter.state, PlausibleLatchedState);
    visitor.Value(blitter.paletteCache);
}

void VideoController::Open(Host* host) {
    if (host) frameTexture = host->CreateFrameTexture(SCREEN_WIDTH, SCREEN_HEIGHT, TextureFormat::R5G6B5);
}

void VideoController::Close(Host* host) {
    if (!frameTexture) return;
    if (host) host->ReleaseFrameTexture(frameTexture);
    // Cleared so that a second Close does nothing and Render stops using the released texture.
    frameTexture = nullptr;
}
