// The board's snapshot: a header, then every block of state in a fixed order, each copied as
// it is held. Taken between frames, when nothing is half done (no DMA running, no slice
// stopped), so the per-frame counters (idle reads, DMA units) are not part of it.
//   0   "VBSN"
//   4   32-bit version
//   8   32-bit size of the whole snapshot
//   12  the blocks of SnapshotBlocks, in order
#include <cstring>
#include <vector>

#include "board/board_machine.h"
#include "board/board_peripherals.h"
#include "core/host_order.h"

namespace {

constexpr uint32_t SNAPSHOT_MAGIC = 0x4E534256;  // "VBSN"
constexpr uint32_t SNAPSHOT_VERSION = 1;
constexpr uint32_t HEADER_BYTES = 12;

struct Block {
    void* data;
    uint32_t size;
};

// The state of a board, in snapshot order. The large blocks are present when Init could
// allocate them, which stays so for the machine's life.
std::vector<Block> SnapshotBlocks(BoardMachine& b) {
    BoardMemory& m = b.memory;
    std::vector<Block> blocks = {
        {&b.cpu.R, sizeof b.cpu.R},
        {&b.cpu.PC, 6 * sizeof(uint32_t)},  // PC, SR, SP, ER and the two reserved words
        {&b.cpu.scratch, sizeof b.cpu.scratch},
        {m.sram, SRAM_SIZE},
        {m.systemRegisters, REGISTER_BLOCK_SIZE},
        {b.video.registers, REGISTER_BLOCK_SIZE},
        {b.sound.registers, REGISTER_BLOCK_SIZE},
        {m.timerAccumulator, sizeof m.timerAccumulator},
        {&m.flashBank, 1},
        {&m.flashCommand, 1},
        {&m.previousPort4, 1},
        {&m.serialClock, sizeof m.serialClock},
        {&b.video.blitter.state, sizeof b.video.blitter.state},
        {&b.video.blitter.paletteCache, sizeof b.video.blitter.paletteCache},
    };
    if (m.mainRam) blocks.push_back({m.mainRam.get(), MAIN_RAM_SIZE});
    if (m.textureMemory) blocks.push_back({m.textureMemory.get(), TEXTURE_MEMORY_SIZE});
    if (m.frameMemory) blocks.push_back({m.frameMemory.get(), FRAME_MEMORY_SIZE});
    return blocks;
}

static_assert(sizeof(Se3208Cpu::R) == 32 && offsetof(Se3208Cpu, reserved1) == offsetof(Se3208Cpu, PC) + 20,
              "PC to reserved1 are six words in a row");

// Latched values as records can make them: the span loops rely on these ranges (a texture
// side of 8 to 1024 texels, one of four formats, a bank of the 16), so a snapshot holding
// others is not one this board made.
bool Plausible(const BlitterState& s) {
    auto side = [](uint16_t v) { return v == 0 || (v >= 8 && v <= 1024 && (v & (v - 1)) == 0); };
    return side(s.textureWidth) && side(s.textureHeight) && s.texelFormat < 4 && s.paletteBank < 16 &&
           s.tiled < 2 && s.paletteIndex < 8192 && s.sourceSelector < 64 && s.destinationSelector < 64;
}

}  // namespace

uint32_t BoardMachine::SnapshotSize() const {
    uint32_t size = HEADER_BYTES;
    for (const Block& block : SnapshotBlocks(const_cast<BoardMachine&>(*this))) size += block.size;
    return size;
}

void BoardMachine::SaveSnapshot(uint8_t* out) const {
    PutHost32(out, SNAPSHOT_MAGIC);
    PutHost32(out + 4, SNAPSHOT_VERSION);
    PutHost32(out + 8, SnapshotSize());
    uint8_t* p = out + HEADER_BYTES;
    for (const Block& block : SnapshotBlocks(const_cast<BoardMachine&>(*this))) {
        std::memcpy(p, block.data, block.size);
        p += block.size;
    }
}

bool BoardMachine::LoadSnapshot(const uint8_t* in, uint32_t size) {
    const uint32_t expected = SnapshotSize();
    if (!in || size != expected || GetHost32(in) != SNAPSHOT_MAGIC || GetHost32(in + 4) != SNAPSHOT_VERSION ||
        GetHost32(in + 8) != expected)
        return false;
    const std::vector<Block> blocks = SnapshotBlocks(*this);
    uint32_t offset = HEADER_BYTES;
    for (const Block& block : blocks) {
        if (block.data == &video.blitter.state) {
            BlitterState latched;
            std::memcpy(&latched, in + offset, sizeof latched);
            if (!Plausible(latched)) return false;
        }
        offset += block.size;
    }
    const uint8_t* p = in + HEADER_BYTES;
    for (const Block& block : blocks) {
        std::memcpy(block.data, p, block.size);
        p += block.size;
    }
    // The window's pointers follow from the bank number; a bank byte of any value selects
    // a valid bank.
    SelectFlashBank(*this, memory.flashBank);
    cpu.stopRequest = 0;
    framePosition.inside = false;  // the snapshot is of a time between frames
    return true;
}
