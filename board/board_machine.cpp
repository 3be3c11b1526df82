#include "board/board_machine.h"

#include <bit>
#include <cstring>

#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/host.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "core/state_file.h"
#include "cpu/address_space.h"

static_assert(std::endian::native == std::endian::little,
              "the register blocks and the TIMCNT chunk are stored in host order");

namespace {

static_assert(FRAME_MEMORY_SIZE == SOUND_SAMPLE_MEMORY_SIZE, "the sound controller plays frame memory");
static_assert(RomLoader::REGION_SLACK >= DIRECT_SLACK, "the BIOS and flash regions are mapped directly");

// The first Init makes a block of `size` bytes with the slack a direct mapping needs,
// zeroed throughout: what texture and frame memory hold before the game writes them is not
// defined by the board, so they start from a known picture. A later Init keeps the block
// and what it holds.
void MakeBlock(std::unique_ptr<uint8_t[]>& block, uint32_t size, uint32_t slack = DIRECT_SLACK) {
    if (!block) block = AllocateBlock(size, slack);
}

void ClearInterrupts(BoardMemory& m) {
    m.SetSystemRegister32(REG_INT_MASK, 0);
    m.SetSystemRegister32(REG_INT_PENDING, 0);
}

}  // namespace

// The BIOS as the map shows it: region 0 of the loader when it holds the full 128 KB
// (the loader leaves slack after every region), otherwise a copy of what there is in a
// zeroed block of ours; null if even that block cannot be had (Init then gives up).
uint8_t* BoardMachine::BiosImage() {
    uint8_t* base = romLoader ? romLoader->RegionBase(0) : nullptr;
    uint32_t size = romLoader ? romLoader->RegionSize(0) : 0;
    memory.biosCopy.reset();
    if (base && size >= BIOS_SIZE) return base;
    memory.biosCopy = AllocateBlock(BIOS_SIZE, DIRECT_SLACK);
    if (memory.biosCopy && base) std::memcpy(memory.biosCopy.get(), base, size);
    return memory.biosCopy.get();
}

bool BoardMachine::Init() {
    space.ResetPages();

    BoardMemory& m = memory;
    if (m.mainRam)
        std::memset(m.mainRam.get(), 0, MAIN_RAM_SIZE);
    else
        MakeBlock(m.mainRam, MAIN_RAM_SIZE);
    // The drawing engine's texel reads may run up to TEXTURE_MEMORY_SLACK past the end.
    static_assert(TEXTURE_MEMORY_SLACK >= DIRECT_SLACK);
    MakeBlock(m.textureMemory, TEXTURE_MEMORY_SIZE, TEXTURE_MEMORY_SLACK);
    MakeBlock(m.frameMemory, FRAME_MEMORY_SIZE);
    uint8_t* bios = BiosImage();
    // Without its memory the board cannot run what it loaded: the load gives up.
    if (!m.mainRam || !m.textureMemory || !m.frameMemory || !bios) return false;
    video.Attach(m.textureMemory.get(), m.frameMemory.get());

    m.flashRegion = romLoader ? romLoader->RegionBase(1) : nullptr;
    m.flashRegionSize = romLoader ? romLoader->RegionSize(1) : 0;
    m.dmaBusy[0] = m.dmaBusy[1] = 0;
    m.dmaFrameUnits = 0;
    SelectFlashBank(*this, 0);

    InstallMemoryMap(*this, bios);
    TrackPages();
    cpu.Reset();
    LoadNvram();
    clock.PowerOn();
    ClearInterrupts(m);

    if (StateFile* states = host ? host->States() : nullptr) {
        StateChunks chunks(*states);
        SerializeBoard(chunks);
        states->AddLoadedCallback(this, StateFileLoaded);
        states->pages = &statePages;
    }
    return true;
}

void BoardMachine::Reset() {
    if (memory.mainRam) {
        statePages.Writing(memory.mainRam.get(), MAIN_RAM_SIZE);
        std::memset(memory.mainRam.get(), 0, MAIN_RAM_SIZE);
    }
    SelectFlashBank(*this, 0);
    ClearInterrupts(memory);
    cpu.Reset();
    framePosition.inside = false;  // the next frame starts anew
}

BoardMachine::BoardMachine() { space.device = this; }
BoardMachine::~BoardMachine() = default;

// A debugger holds the processor: the frame stops where it stands, to go on from there.
bool BoardMachine::HoldFrame(uint32_t slice, uint32_t budget) {
    framePosition = {true, slice, budget};
    if (host) host->ProfileStop(PROFILE_CPU);
    return false;
}

bool BoardMachine::RunFrame() {
    BoardMemory& m = memory;
    if (host) host->ProfileStart(PROFILE_CPU, "CPU");
    if (!framePosition.inside) {
        m.idleReadCount = 0;
        m.dmaFrameUnits = 0;
        framePosition = {true, 0, INSTRUCTIONS_PER_SLICE};
    }

    for (uint32_t slice = framePosition.slice; slice < SLICES_PER_FRAME; ++slice) {
        const uint32_t budget = slice == framePosition.slice ? framePosition.budget : INSTRUCTIONS_PER_SLICE;
        // A frame whose DMA moved all it may ends without the processor (DMA_FRAME_UNITS).
        const bool runs = m.dmaFrameUnits < DMA_FRAME_UNITS;
        if (runs) cpu.Run(budget);
        if (cpu.Held()) return HoldFrame(slice, runs ? cpu.heldBudget : budget);
        AdvanceTimers(m, INSTRUCTIONS_PER_SLICE);
        // The pending bit stays set until the game acknowledges it, so the same interrupt
        // is offered again after every slice until then.
        uint32_t offered = m.SystemRegister32(REG_INT_PENDING) & INT_OFFERED_MASK;
        if (offered) {
            uint32_t n = static_cast<uint32_t>(std::countr_zero(offered));
            cpu.Interrupt(m.systemRegisters[REG_INT_VECTOR_BASE] * 32u + n);
            m.idleReadCount = 0;
            if (cpu.Held()) return HoldFrame(slice + 1, INSTRUCTIONS_PER_SLICE);
        }
    }
    framePosition.inside = false;
    cpu.stopRequest = 0;

    // Coins raise their interrupts on the press, once per press.
    uint8_t port4 = host ? host->InputPort(4) : 0xFF;
    uint8_t fell = static_cast<uint8_t>(m.previousPort4 & ~port4);
    if (fell & 0x10) raiseInterrupt(m, INT_COIN1);
    if (fell & 0x20) raiseInterrupt(m, INT_COIN2);
    m.previousPort4 = port4;

    raiseInterrupt(m, INT_FRAME_END);
    clock.FrameRun();
    if (host) host->ProfileStop(PROFILE_CPU);
    return true;
}

// The SRAM survives between runs as the host keeps it (the session: NVDATA/<romset>.DAT);
// where the host keeps nothing yet (the first run) it keeps what it holds.
void BoardMachine::LoadNvram() {
    if (host && romSet && romSet->shortName) host->ReadNvram(romSet->shortName, memory.sram, SRAM_SIZE);
}

// False when the host could not keep it (its console line is out).
bool BoardMachine::SaveNvram() {
    if (!host || !romSet || !romSet->shortName) return true;
    return host->WriteNvram(romSet->shortName, memory.sram, SRAM_SIZE);
}

int BoardMachine::RenderFrame() {
    video.Render(host, paused);
    return 1;
}

void BoardMachine::SkipFrame() { video.Skip(); }

bool BoardMachine::OpenVideo() {
    video.Open(host);
    return true;
}

bool BoardMachine::CloseVideo() {
    video.Close(host);
    return true;
}

int32_t BoardMachine::OpenSound() {
    statePages.Writing(sound.registers, REGISTER_BLOCK_SIZE);  // cleared by the controller
    const int32_t samples = sound.Open(host, memory.frameMemory.get());
    if (StateFile* states = host ? host->States() : nullptr) {
        StateChunks chunks(*states);
        sound.Serialize(chunks);
    }
    return samples;
}

bool BoardMachine::UpdateSound() {
    sound.Update(host, paused);
    return true;
}

bool BoardMachine::CloseSound() {
    sound.Close(host);
    return true;
}

Machine* CreateBoardMachine() { return new BoardMachine(); }
