#pragma once
// Shared by the fuzz targets that run the real board: one board, made once and put back to
// the state it had after Init before every input, on a host that keeps nothing. It has a
// BIOS region the target may fill and a game flash region of a few banks' worth.
#include <cstring>
#include <memory>
#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/host.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "core/state_file.h"
#include "cpu/address_space.h"
#include "fuzz_support.h"
#include "video/video_controller.h"

namespace fuzz {

class BoardHost : public Host {
public:
    StateFile states;
    int32_t CreateSoundStream(int, int) override { return SoundStreamFrameBytes(44100, 60.0f); }
    StateFile* States() override { return &states; }
};

class FuzzBoard {
public:
    BoardHost host;
    RomSet romSet;
    std::unique_ptr<BoardMachine> board;
    uint8_t* bios = nullptr;

    FuzzBoard() {
        EnterScratchFolder();
        romSet.shortName = "fzboard";
        board = std::make_unique<BoardMachine>();
        board->romLoader = std::make_unique<RomLoader>();
        bios = Region(0, BIOS_SIZE);
        uint8_t* flash = Region(1, FLASH_BANK_SIZE * FLASH_BANK_COUNT);
        for (uint32_t o = 0; o < FLASH_BANK_SIZE * FLASH_BANK_COUNT; o += 4) std::memcpy(flash + o, &o, 4);
        board->romSet = &romSet;
        board->host = &host;
        host.states.Begin(romSet.shortName);
        board->Init();
        board->OpenVideo();
        board->OpenSound();
        baseline.resize(board->SnapshotSize());
        board->SaveSnapshot(baseline.data());
    }
    ~FuzzBoard() {
        board->CloseSound();
        board->CloseVideo();
        board.reset();
    }

    // Back to the state after Init (the BIOS region is the target's).
    void Restore() {
        if (!board->LoadSnapshot(baseline.data(), static_cast<uint32_t>(baseline.size()))) abort();
    }

    // One frame as the emulation loop runs it, with the bounds that keep a frame's host time
    // in check: DMA moves no more than its units, and a drawing list draws no more than its
    // pixel budget (checked before each record, so at most one whole-area record past it).
    void Frame() {
        board->RunFrame();
        if (board->memory.dmaFrameUnits > DMA_FRAME_UNITS) abort();
        const uint64_t drawn = board->video.blitter.pixelsDrawn;
        board->RenderFrame();
        if (board->video.blitter.pixelsDrawn - drawn > FRAME_PIXEL_BUDGET + 1024 * 512) abort();
        board->UpdateSound();
    }

private:
    uint8_t* Region(int index, uint32_t size) {
        uint8_t* base = board->romLoader->AddRegion(index, size);
        if (!base) abort();
        return base;
    }

    std::vector<uint8_t> baseline;
};

inline FuzzBoard& Board() {
    static FuzzBoard board;
    return board;
}

}  // namespace fuzz
