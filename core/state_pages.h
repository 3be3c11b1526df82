#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A machine's memory in pages of 4 KB, for marks on its state (Machine::SetMark).
constexpr uint32_t STATE_PAGE_BYTES = 4096;

// Where `older` differs from `newer` (both `size` bytes, a whole number of 64-byte blocks):
// the blocks of `older` that differ, as runs, each
//   32-bit first block, 32-bit block count, then count x 64 bytes of `older`
// in host order. False, `out` empty, when memory for it cannot be had.
bool BlockDifference(const uint8_t* older, const uint8_t* newer, size_t size, std::vector<uint8_t>& out);
// The runs of a BlockDifference written over `point` (`size` bytes): `newer` made `older`
// again. False, nothing written, when a run does not fit.
bool ApplyBlockDifference(uint8_t* point, size_t size, const std::vector<uint8_t>& difference);

class StatePages;

// A machine's state as it was when the mark was set, held while the machine runs on. On a
// machine that tracks its pages (StatePages) the mark keeps only what is written after it:
// each page just before its first write, and, when it is set, the few bytes of the state that
// lie outside the pages; so setting it costs next to nothing and going back copies back only
// what was written since. On another machine it holds a whole snapshot.
class StateMark {
public:
    // A mark that keeps no bytes only tells which pages were written since (StatePages).
    explicit StateMark(bool keepsBytes = true) : keepsBytes(keepsBytes) {}
    ~StateMark();
    StateMark(const StateMark&) = delete;
    StateMark& operator=(const StateMark&) = delete;

    // Set, and not given up because memory ran short for a page it had to keep.
    bool Holds() const { return set && !lost; }
    // Frees everything; it holds nothing until it is set again.
    void Release();
    uint64_t BytesHeld() const;
    // The pages written since it was set, in the order of their first writes.
    const std::vector<uint32_t>& PagesWritten() const { return kept; }

private:
    friend class StatePages;
    friend class Machine;  // the whole-snapshot form
    static constexpr size_t CHUNK_PAGES = 16;

    const bool keepsBytes;
    StatePages* pages = nullptr;  // the machine's, while registered there
    uint8_t bit = 0;
    bool set = false;
    bool lost = false;
    std::vector<uint32_t> kept;                      // the pages written since, as kept
    std::vector<std::unique_ptr<uint8_t[]>> chunks;  // their bytes at the mark, CHUNK_PAGES a chunk
    size_t chunksUsedBefore = 0;                     // by the time it was set before
    std::vector<uint8_t> rest;                       // the state outside the pages, or a whole snapshot
    std::vector<uint8_t> scratch;                    // the whole-snapshot form's snapshot of now

    uint8_t* Kept(size_t i) const {
        return chunks[i / CHUNK_PAGES].get() + (i % CHUNK_PAGES) * STATE_PAGE_BYTES;
    }
};

// The memory blocks of one machine, numbered in pages of 4 KB one block after the other, and
// the marks set on them. Whatever writes a block says so first (Writing), and each mark that
// has not kept a page of what is written keeps it then; while no mark is set that costs one
// test. The machine's devices may write the first `livePages` pages of a block as they run
// without saying so (their own registers): every mark keeps those when it is set.
//
// A mark's difference (Difference, Apply) is the bytes of the state at the mark where it
// differs from the state now:
//   32-bit size R, then R bytes: the state outside the pages at the mark
//   then for each page that differs: 32-bit page, 64-bit mask of its 64-byte blocks that
//   differ (bit n: block n), then those blocks of the mark's bytes, in order
class StatePages {
public:
    static constexpr uint32_t NO_PAGE = 0xFFFFFFFF;
    static constexpr uint32_t BLOCK_BYTES = 64;
    static constexpr size_t MAX_MARKS = 8;

    StatePages() = default;
    ~StatePages();  // the marks set on it hold nothing any more
    StatePages(const StatePages&) = delete;
    StatePages& operator=(const StatePages&) = delete;

    // Blocks of whole pages, added when the machine has made them. Clear lets every mark go
    // and forgets the blocks.
    void AddBlock(uint8_t* data, uint32_t size, uint32_t livePages = 0);
    void Clear();
    uint32_t PageCount() const { return static_cast<uint32_t>(pageData.size()); }
    // Whether the bytes [at, at + size) lie in one of the blocks (a piece of the state that
    // pages keep, rather than the mark's outside bytes).
    bool Covers(const void* at, size_t size) const;

    // Told whenever a mark is set, after which every page is unkept for it: the machine
    // watches again what it only watches for unkept pages (its processor's stores).
    void OnMarkSet(void (*callback)(void* owner), void* owner) { markSet = callback, markSetOwner = owner; }

    // The bytes [at, at + size) are about to be written (the part of them in the blocks).
    void Writing(const void* at, size_t size) {
        if (watched) WritingRange(static_cast<const uint8_t*>(at), size);
    }
    // Copies size bytes from `from` over `to` (in a block), saying so for the pages whose bytes
    // change and leaving the others untouched.
    void Load(uint8_t* to, const uint8_t* from, size_t size);

    // For a machine's marks. Set: the mark holds the state now (what lies outside the pages
    // is the machine's to put into `rest`); false when it cannot be registered (MAX_MARKS
    // set) or memory for it is short. Restore: the pages written since the mark get back their
    // bytes. Difference and Apply: see above (Apply hands back the outside bytes).
    bool Set(StateMark& mark);
    void Restore(const StateMark& mark);
    bool Difference(const StateMark& mark, std::vector<uint8_t>& out) const;
    bool Apply(const std::vector<uint8_t>& difference, const uint8_t*& rest, size_t& restSize);
    void Unregister(StateMark& mark);

    // The XXH3 of each page, by page; a page is hashed again only when it was written since
    // the last call (all of them the first time).
    const std::vector<uint64_t>& PageHashes();

private:
    struct Block {
        uint8_t* data;
        uint32_t size;
        uint32_t firstPage;
    };
    std::vector<Block> blocks;
    size_t lastBlock = 0;            // the last block that a write looked up lay in
    std::vector<uint8_t*> pageData;  // by page
    std::vector<uint32_t> livePages;
    std::vector<uint8_t> unkept;  // by page: bit n set while marks[n] has not kept it
    std::array<StateMark*, MAX_MARKS> marks = {};
    bool watched = false;  // some mark is set
    void (*markSet)(void*) = nullptr;
    void* markSetOwner = nullptr;
    std::vector<uint64_t> pageHashes;
    StateMark hashed{false};  // set when pageHashes were made

    void WritingRange(const uint8_t* at, size_t size);
    // Pages first to first + count - 1 are about to be written.
    void WritingPages(uint32_t first, uint32_t count);
    // The page that holds host byte `at`, or NO_PAGE.
    uint32_t PageOf(const void* at) const;
    void Keep(uint32_t page);
};

// `bytes` rounded up to whole 64-byte blocks, the unit of the differences above.
inline size_t WholeBlocks(size_t bytes) {
    return (bytes + StatePages::BLOCK_BYTES - 1) / StatePages::BLOCK_BYTES * StatePages::BLOCK_BYTES;
}
