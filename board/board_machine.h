#pragma once
#include <cstdint>

#include "core/machine.h"

struct FrameTexture;

// The Velkor System board.
class BoardMachine : public Machine {
public:
    int32_t samplesPerFrame = 0;
    FrameTexture* frameTexture = nullptr;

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
};

// The factory registered for "velkor".
Machine* CreateBoardMachine();
