#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "board/board_memory.h"
#include "core/machine.h"
#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"
#include "sound/sound_controller.h"
#include "video/blitter.h"
#include "video/draw_list_copy.h"

struct FrameTexture;

// The Velkor System board: it owns its address space, processor, storage, drawing engine and
// mixer, so boards are independent of each other. Init, RunFrame, SaveNvram and Reset live in
// board/, the video operations in video/video_controller.cpp and the sound operations in
// sound/sound_controller.cpp. The address space alone is 4 MB: make boards on the heap.
class BoardMachine : public Machine {
public:
    AddressSpace space;
    BoardMemory memory;
    Se3208Cpu cpu{space};
    Blitter blitter;
    SoundMixer mixer;
    int32_t samplesPerFrame = 0;
    FrameTexture* frameTexture = nullptr;
    // One frame of mixed sound per channel, made by OpenSound.
    std::vector<int16_t> leftMix;
    std::vector<int16_t> rightMix;
    bool listDropped = false;  // a drawing list was cut short (reported once)
    // Where a frame that a debugger holds the processor inside stands: the slice, and what is
    // left of its budget. RunFrame goes on from there.
    struct FramePosition {
        bool inside = false;
        uint32_t slice = 0;
        uint32_t budget = 0;
    };
    FramePosition framePosition;
    // While set, RenderFrame keeps a copy of the drawing list it walks (for a viewer).
    bool keepDrawList = false;
    DrawListCopy lastDrawList;

    BoardMachine();
    ~BoardMachine() override;
    BoardMachine(const BoardMachine&) = delete;
    BoardMachine& operator=(const BoardMachine&) = delete;

    bool Init() override;
    bool RunFrame() override;
    int RenderFrame() override;
    void SkipFrame() override;
    bool SaveNvram() override;
    void Reset() override;
    bool OpenVideo() override;
    bool CloseVideo() override;
    int32_t OpenSound() override;
    bool CloseSound() override;
    bool UpdateSound() override;
    uint32_t SnapshotSize() const override;
    void SaveSnapshot(uint8_t* out) const override;
    bool LoadSnapshot(const uint8_t* in, uint32_t size) override;
    std::span<uint8_t> BatteryMemory() override { return {memory.sram, SRAM_SIZE}; }
    Debugger* Debug() override;
    Debugger* MadeDebugger() override { return debugger.get(); }

private:
    // Last, so that it goes first: it gives the processor and the space back as they were.
    std::unique_ptr<Debugger> debugger;

    uint8_t* BiosImage();
    void LoadNvram();
    bool HoldFrame(uint32_t slice, uint32_t budget);
    void KeepDrawList(uint32_t first, uint32_t end, uint32_t framebufferOffset);
};

// The board that a page handler or a state chunk callback was installed with (its device or
// owner pointer).
inline BoardMachine& BoardOf(void* device) { return *static_cast<BoardMachine*>(device); }

// The factory registered for "velkor".
Machine* CreateBoardMachine();
