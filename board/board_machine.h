#pragma once
#include <cstdint>
#include <vector>

#include "board/board_memory.h"
#include "core/machine.h"
#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"
#include "sound/sound_controller.h"
#include "video/blitter.h"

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

    BoardMachine() { space.device = this; }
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

private:
    uint8_t* BiosImage();
    void LoadNvram();
};

// The factory registered for "velkor".
Machine* CreateBoardMachine();
