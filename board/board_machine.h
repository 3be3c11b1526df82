#pragma once
#include <cstdint>
#include <memory>

#include "board/board_clock.h"
#include "board/board_memory.h"
#include "core/machine.h"
#include "core/state_pages.h"
#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"
#include "sound/sound_controller.h"
#include "video/video_controller.h"

// The Velkor System board: it owns everything it holds (its address space, processor,
// storage, the ROM regions of its load, its video and sound controllers, its clock), so
// boards are independent of each other and destroying one frees all of it. The devices are
// members that know nothing of the board; the board's page handlers reach them. The address
// space alone is 4 MB: make boards on the heap.
// A frame is 512 slices of 1,399 instructions: 716,288 at most (a program that waits for the
// next frame runs fewer).
constexpr uint32_t SLICES_PER_FRAME = 512;
constexpr uint32_t INSTRUCTIONS_PER_SLICE = 1399;
constexpr uint32_t INSTRUCTIONS_PER_FRAME = SLICES_PER_FRAME * INSTRUCTIONS_PER_SLICE;

class BoardMachine : public Machine {
public:
    AddressSpace space;
    BoardMemory memory;
    Se3208Cpu cpu{space};
    VideoController video;
    SoundController sound;
    BoardClock clock{host};
    // The board's memory blocks by pages, in the order of Serialize: main RAM, frame memory,
    // texture memory, the system registers, the video registers, SRAM, the sound registers.
    // What writes them says so first: the processor's stores and DMA through the page tables
    // (whose write side goes to handlers on a block's pages while a mark has not kept them,
    // see memory_map.cpp), the blitter, the register handlers, Reset, and every load of a
    // state; the devices' own register pages are kept whole by every mark.
    mutable StatePages statePages;
    // Where a frame that a debugger holds the processor inside stands: the slice, and what is
    // left of its budget. RunFrame goes on from there.
    struct FramePosition {
        bool inside = false;
        uint32_t slice = 0;
        uint32_t budget = 0;
    };
    FramePosition framePosition;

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
    // The board's state in the order of the state file's entries: RAM, FRAMEBUF, TEXTURE,
    // SYSREGS, VIDEOREGS, BACKRAM, TIMCNT, BANK, SE3208 (what Init registers), SOUNDREGS
    // (what OpenSound registers), each with what only snapshots keep beside it.
    void Serialize(StateVisitor& visitor) override;
    uint32_t SnapshotSize() const override;
    void SaveSnapshot(uint8_t* out) const override;
    void SaveSnapshotHashed(uint8_t* out, StateHasher& hasher) const override;
    bool LoadSnapshot(const uint8_t* in, uint32_t size) override;
    StatePages* Pages() const override { return &statePages; }
    std::span<uint8_t> BatteryMemory() override {
        statePages.Writing(memory.sram, SRAM_SIZE);
        return {memory.sram, SRAM_SIZE};
    }
    MachineClock Clock() const override { return clock.time; }
    void SetClock(const MachineClock& time) override { clock.time = time; }

    // The debugger attached (debug/machine_debugger.h makes it), or null. Last, so that it
    // goes first: it gives the processor and the space back as they were.
    std::unique_ptr<CpuDebugHook> debugger;

protected:
    void StateRestored() override;

private:
    void SerializeBoard(StateVisitor& visitor);  // all but the sound controller
    void TrackPages();
    // What a state file's chunks leave out, derived again after its load.
    static void StateFileLoaded(void* board);
    uint8_t* BiosImage();
    void LoadNvram();
    bool HoldFrame(uint32_t slice, uint32_t budget);
};

// The board that a page handler or a state chunk callback was installed with (its device or
// owner pointer).
inline BoardMachine& BoardOf(void* device) { return *static_cast<BoardMachine*>(device); }

// The factory registered for "velkor".
Machine* CreateBoardMachine();
