#pragma once
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "cpu/se3208_cpu.h"

struct FrameTexture;

// The Velkor System board. Init, RunFrame, SaveNvram and Reset live in board/, the video
// operations in video/video_controller.cpp and the sound operations in
// sound/sound_controller.cpp.
class BoardMachine : public Machine {
public:
    int32_t samplesPerFrame = 0;
    FrameTexture* frameTexture = nullptr;
    // One frame of mixed sound per channel, made by OpenSound.
    std::vector<int16_t> leftMix;
    std::vector<int16_t> rightMix;
    Se3208Cpu cpu;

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

    // The memory handlers must never reach a machine that is gone.
    ~BoardMachine() override;

private:
    uint8_t* BiosImage();
    void LoadNvram();
    void StoreNvram();
};

// The factory registered for "velkor".
Machine* CreateBoardMachine();
