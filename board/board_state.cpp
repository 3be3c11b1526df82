// The board's state: its one serialisation routine, and the snapshot made from it.
//
// The snapshot is a header, then every piece of Serialize in its order, each copied as it is
// held. It is taken between frames, when nothing is half done (no DMA running, no slice
// stopped), so the per-frame counters (idle reads, DMA units) are not part of it.
//   0   "VBSN"
//   4   32-bit version
//   8   32-bit size of the whole snapshot
//   12  the pieces of Serialize, in order
//
// A state file keeps the pieces that name an entry. What it leaves out is derived again when
// it is loaded (StateFileLoaded): the flash window's pointers from the bank number, the
// processor's scratch words (cleared), the palette cache (made again from palette memory),
// and that a state lies between frames. The rest of what only snapshots keep (the drawing
// engine's latched state, the serial clock chip and the board's clock, the flash command byte,
// the port-4 byte of the previous frame, the register blocks past their entries) stays as the
// board has it.
#include <cstring>

#include "board/board_machine.h"
#include "board/board_peripherals.h"
#include "core/host_order.h"
#include "core/state_hash.h"
#include "core/state_visitor.h"

namespace {

constexpr uint32_t SNAPSHOT_MAGIC = 0x4E534256;  // "VBSN"
constexpr uint32_t SNAPSHOT_VERSION = 3;         // 3: the board's clock
constexpr uint32_t HEADER_BYTES = 12;
// The system registers a state file keeps: the first 20 KB of the block.
constexpr uint32_t SYSTEM_STATE_BYTES = 0x5000;

// The first pages of each register block, which its device writes as it runs (the interrupt
// controller, DMA, the timers and the serial clock's PioIn; the drawing list's indexes, the
// page and the pending count; the channels' positions and the key-on mask): every mark keeps
// them whole. The rest of a block changes only through its page's write handlers, which say so.
constexpr uint32_t SYSTEM_LIVE_PAGES = 3;
constexpr uint32_t VIDEO_LIVE_PAGES = 1;
constexpr uint32_t SOUND_LIVE_PAGES = 1;
static_assert(REG_DMA_COUNT + REG_DMA_CHANNEL_STRIDE + 4 <= SYSTEM_LIVE_PAGES * STATE_PAGE_BYTES &&
              REG_INT_PENDING + 4 <= SYSTEM_LIVE_PAGES * STATE_PAGE_BYTES &&
              REG_TIMER_CONTROL + 4 * REG_TIMER_STRIDE <= SYSTEM_LIVE_PAGES * STATE_PAGE_BYTES &&
              REG_PIO_IN + 4 <= SYSTEM_LIVE_PAGES * STATE_PAGE_BYTES);
static_assert(VREG_LIST_READ + 2 <= VIDEO_LIVE_PAGES * STATE_PAGE_BYTES &&
              VREG_PAGE + 2 <= VIDEO_LIVE_PAGES * STATE_PAGE_BYTES &&
              VREG_PENDING + 2 <= VIDEO_LIVE_PAGES * STATE_PAGE_BYTES);
static_assert(SOUND_CHANNEL_COUNT * SOUND_CHANNEL_BYTES <= SOUND_LIVE_PAGES * STATE_PAGE_BYTES &&
              SOUND_KEY_ON + 4 <= SOUND_LIVE_PAGES * STATE_PAGE_BYTES);
static_assert(REGISTER_BLOCK_SIZE % STATE_PAGE_BYTES == 0 && SRAM_SIZE % STATE_PAGE_BYTES == 0 &&
              MAIN_RAM_SIZE % 0x10000 == 0 && FRAME_MEMORY_SIZE % 0x10000 == 0 &&
              TEXTURE_MEMORY_SIZE % 0x10000 == 0);

}  // namespace

// The blocks as Serialize takes them, one piece or two each (see board_machine.h).
void BoardMachine::TrackPages() {
    BoardMemory& m = memory;
    statePages.Clear();
    if (m.mainRam) statePages.AddBlock(m.mainRam.get(), MAIN_RAM_SIZE);
    if (m.frameMemory) statePages.AddBlock(m.frameMemory.get(), FRAME_MEMORY_SIZE);
    if (m.textureMemory) statePages.AddBlock(m.textureMemory.get(), TEXTURE_MEMORY_SIZE);
    statePages.AddBlock(m.systemRegisters, REGISTER_BLOCK_SIZE, SYSTEM_LIVE_PAGES);
    statePages.AddBlock(video.registers, REGISTER_BLOCK_SIZE, VIDEO_LIVE_PAGES);
    statePages.AddBlock(m.sram, SRAM_SIZE);
    statePages.AddBlock(sound.registers, REGISTER_BLOCK_SIZE, SOUND_LIVE_PAGES);
    statePages.OnMarkSet([](void* board) { WatchStores(BoardOf(board)); }, this);
    video.blitter.pages = &statePages;
}

void BoardMachine::SerializeBoard(StateVisitor& v) {
    BoardMemory& m = memory;
    // The large blocks are present when Init could make them, which stays so for the
    // machine's life.
    if (m.mainRam) v.Entry("RAM", m.mainRam.get(), MAIN_RAM_SIZE);
    if (m.frameMemory) v.Entry("FRAMEBUF", m.frameMemory.get(), FRAME_MEMORY_SIZE);
    if (m.textureMemory) v.Entry("TEXTURE", m.textureMemory.get(), TEXTURE_MEMORY_SIZE);
    v.Entry("SYSREGS", m.systemRegisters, SYSTEM_STATE_BYTES);
    v.Extra(m.systemRegisters + SYSTEM_STATE_BYTES, REGISTER_BLOCK_SIZE - SYSTEM_STATE_BYTES);
    video.Serialize(v);
    v.Entry("BACKRAM", m.sram, SRAM_SIZE);
    v.Entry("TIMCNT", m.timerAccumulator, sizeof m.timerAccumulator);  // timer 0 first
    v.Entry("BANK", &m.flashBank, 1);  // its low three bits select the bank (see StateFileLoaded)
    cpu.Serialize(v);
    v.Value(m.flashCommand);
    v.Value(m.previousPort4);
    v.Value(m.serialClock);
    v.Value(clock.time);
}

void BoardMachine::Serialize(StateVisitor& visitor) {
    SerializeBoard(visitor);
    sound.Serialize(visitor);
}

void BoardMachine::StateFileLoaded(void* device) {
    BoardMachine& board = BoardOf(device);
    SelectFlashBank(board, board.memory.flashBank);  // as a bank select writes it
    board.cpu.StateFileLoaded();
    board.video.StateFileLoaded();
    board.framePosition.inside = false;  // a state is of a time between frames
}

uint32_t BoardMachine::SnapshotSize() const {
    auto& board = const_cast<BoardMachine&>(*this);
    return HEADER_BYTES + StateBytes([&](StateVisitor& v) { board.Serialize(v); });
}

void BoardMachine::SaveSnapshot(uint8_t* out) const {
    auto& board = const_cast<BoardMachine&>(*this);
    PutHost32(out, SNAPSHOT_MAGIC);
    PutHost32(out + 4, SNAPSHOT_VERSION);
    PutHost32(out + 8, SnapshotSize());
    SaveStateBytes([&](StateVisitor& v) { board.Serialize(v); }, out + HEADER_BYTES);
}

// The copy and the hash in one pass: each piece is copied a cache-sized run at a time, and the
// run hashed while it is still in the cache.
void BoardMachine::SaveSnapshotHashed(uint8_t* out, StateHasher& hasher) const {
    struct HashingWriter : StateVisitor {
        uint8_t* at;
        StateHasher* hasher;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            constexpr uint32_t RUN = 64 * 1024;
            const auto* from = static_cast<const uint8_t*>(data);
            for (uint32_t done = 0; done < size;) {
                const uint32_t n = size - done < RUN ? size - done : RUN;
                std::memcpy(at, from + done, n);
                hasher->Update(at, n);
                at += n, done += n;
            }
        }
    } writer;
    auto& board = const_cast<BoardMachine&>(*this);
    PutHost32(out, SNAPSHOT_MAGIC);
    PutHost32(out + 4, SNAPSHOT_VERSION);
    PutHost32(out + 8, SnapshotSize());
    hasher.Update(out, HEADER_BYTES);
    writer.at = out + HEADER_BYTES;
    writer.hasher = &hasher;
    board.Serialize(writer);
}

bool BoardMachine::LoadSnapshot(const uint8_t* in, uint32_t size) {
    const uint32_t expected = SnapshotSize();
    if (!in || size != expected || GetHost32(in) != SNAPSHOT_MAGIC || GetHost32(in + 4) != SNAPSHOT_VERSION ||
        GetHost32(in + 8) != expected)
        return false;
    if (!LoadStateBytes([&](StateVisitor& v) { Serialize(v); }, in + HEADER_BYTES, &statePages)) return false;
    StateRestored();
    return true;
}

void BoardMachine::StateRestored() {
    // The window's pointers follow from the bank number; a bank byte of any value selects
    // a valid bank.
    SelectFlashBank(*this, memory.flashBank);
    cpu.stopRequest = 0;
    framePosition.inside = false;  // a state is of a time between frames
}
