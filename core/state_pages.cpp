#include "core/state_pages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/host_order.h"
#include "core/state_hash.h"

// The same compare built for AVX2, in a file of its own (core/state_pages_avx2.cpp).
uint64_t DifferingBlocksAvx2(const uint8_t* a, const uint8_t* b);

namespace {

constexpr uint32_t BLOCKS_PER_PAGE = STATE_PAGE_BYTES / StatePages::BLOCK_BYTES;
static_assert(BLOCKS_PER_PAGE == 64, "a page's blocks are the bits of a 64-bit mask");

// The 64-byte blocks in which two pages differ, as bits. Each block is compared as eight
// words, which the compiler keeps in registers.
uint64_t DifferingBlocks(const uint8_t* a, const uint8_t* b);

// A 64-byte block compared as eight words: the compiler keeps it in registers, where a call
// to memcmp for each of hundreds of thousands of blocks costs more than the comparing.
bool SameBlock(const uint8_t* a, const uint8_t* b) {
    uint64_t differ = 0;
    for (uint32_t i = 0; i < StatePages::BLOCK_BYTES; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
T Take(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint64_t DifferingBlocks(const uint8_t* a, const uint8_t* b) {
#if defined(__x86_64__)
    if (StateAvx2()) return DifferingBlocksAvx2(a, b);
#endif
    uint64_t mask = 0;
    for (uint32_t block = 0; block < BLOCKS_PER_PAGE; ++block)
        mask |= uint64_t(!SameBlock(a + block * 64, b + block * 64)) << block;
    return mask;
}

}  // namespace

bool BlockDifference(const uint8_t* older, const uint8_t* newer, size_t size, std::vector<uint8_t>& out) {
    constexpr size_t B = StatePages::BLOCK_BYTES;
    const size_t blocks = size / B;
    // Whether block n differs, a page's 64 blocks at a time.
    uint64_t mask = 0;
    size_t maskFrom = SIZE_MAX;  // none yet
    const auto differs = [&](size_t block) {
        if (block - maskFrom >= BLOCKS_PER_PAGE || block < maskFrom) {
            maskFrom = block / BLOCKS_PER_PAGE * BLOCKS_PER_PAGE;
            if (blocks - maskFrom >= BLOCKS_PER_PAGE) {
                mask = DifferingBlocks(older + maskFrom * B, newer + maskFrom * B);
            } else {
                mask = 0;
                for (size_t n = maskFrom; n < blocks; ++n)
                    mask |= uint64_t(!SameBlock(older + n * B, newer + n * B)) << (n - maskFrom);
            }
        }
        return (mask >> (block - maskFrom) & 1) != 0;
    };
    // One pass finds the runs, then only the blocks that differ are copied, into a difference
    // of exactly their size (or into the room `out` has already).
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    size_t bytes = 0;
    out.clear();
    try {
        for (size_t block = 0; block < blocks;) {
            if (!differs(block)) {
                ++block;
                continue;
            }
            const size_t first = block;
            while (block < blocks && differs(block)) ++block;
            runs.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(block - first));
            bytes += 8 + (block - first) * B;
        }
        out.reserve(bytes);
    } catch (const std::bad_alloc&) {
        out = {};
        return false;
    }
    for (const auto& [first, count] : runs) {
        Append(out, first);
        Append(out, count);
        const uint8_t* run = older + size_t(first) * B;
        out.insert(out.end(), run, run + size_t(count) * B);
    }
    return true;
}

bool ApplyBlockDifference(uint8_t* point, size_t size, const std::vector<uint8_t>& difference) {
    constexpr size_t B = StatePages::BLOCK_BYTES;
    const size_t blocks = size / B;
    for (size_t at = 0; at < difference.size();) {
        if (difference.size() - at < 8) return false;
        const size_t first = GetHost32(&difference[at]), count = GetHost32(&difference[at + 4]);
        if (first > blocks || count > blocks - first || (difference.size() - at - 8) / B < count)
            return false;
        at += 8 + count * B;
    }
    for (size_t at = 0; at < difference.size();) {
        const size_t first = GetHost32(&difference[at]), count = GetHost32(&difference[at + 4]);
        std::memcpy(point + first * B, &difference[at + 8], count * B);
        at += 8 + count * B;
    }
    return true;
}

StateMark::~StateMark() {
    if (pages) pages->Unregister(*this);
}

void StateMark::Release() {
    if (pages) pages->Unregister(*this);
    set = lost = false;
    kept = {};
    std::vector<std::unique_ptr<uint8_t[]>>().swap(chunks);
    chunksUsedBefore = 0;
    rest = {};
    scratch = {};
}

uint64_t StateMark::BytesHeld() const {
    return chunks.size() * CHUNK_PAGES * STATE_PAGE_BYTES + kept.capacity() * sizeof(uint32_t) +
           chunks.capacity() * sizeof(chunks[0]) + rest.capacity() + scratch.capacity();
}

StatePages::~StatePages() { Clear(); }

void StatePages::AddBlock(uint8_t* data, uint32_t size, uint32_t live) {
    const auto first = static_cast<uint32_t>(pageData.size());
    const uint32_t count = size / STATE_PAGE_BYTES;
    blocks.push_back({data, count * STATE_PAGE_BYTES, first});
    for (uint32_t page = 0; page < count; ++page) pageData.push_back(data + size_t(page) * STATE_PAGE_BYTES);
    for (uint32_t page = 0; page < std::min(live, count); ++page) livePages.push_back(first + page);
    // A page added while marks are set is one none of them has kept.
    uint8_t all = 0;
    for (size_t n = 0; n < MAX_MARKS; ++n)
        if (marks[n]) all |= uint8_t(1u << n);
    unkept.resize(pageData.size(), all);
}

void StatePages::Clear() {
    for (StateMark*& mark : marks) {
        if (!mark) continue;
        mark->pages = nullptr;
        mark->set = false;
        mark = nullptr;
    }
    watched = false;
    blocks.clear();
    lastBlock = 0;
    pageData.clear();
    livePages.clear();
    unkept.clear();
}

// Addresses compared as numbers: the bytes asked about may lie in no block at all.
bool StatePages::Covers(const void* at, size_t size) const {
    const auto p = reinterpret_cast<uintptr_t>(at);
    for (const Block& block : blocks) {
        const uintptr_t offset = p - reinterpret_cast<uintptr_t>(block.data);
        if (offset < block.size && size <= block.size - offset) return true;
    }
    return false;
}

uint32_t StatePages::PageOf(const void* at) const {
    const auto p = reinterpret_cast<uintptr_t>(at);
    for (const Block& block : blocks) {
        const uintptr_t offset = p - reinterpret_cast<uintptr_t>(block.data);
        if (offset < block.size) return block.firstPage + static_cast<uint32_t>(offset / STATE_PAGE_BYTES);
    }
    return NO_PAGE;
}

void StatePages::WritingRange(const uint8_t* at, size_t size) {
    if (size == 0 || blocks.empty()) return;
    const auto from = reinterpret_cast<uintptr_t>(at);
    // Mostly all of it lies in the block written last (the blitter's framebuffers).
    const Block& last = blocks[lastBlock];
    const auto lastData = reinterpret_cast<uintptr_t>(last.data);
    if (from - lastData < last.size && size <= last.size - (from - lastData)) {
        const auto first = static_cast<uint32_t>((from - lastData) / STATE_PAGE_BYTES);
        const auto end = static_cast<uint32_t>((from - lastData + size - 1) / STATE_PAGE_BYTES);
        WritingPages(last.firstPage + first, end - first + 1);
        return;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        const auto data = reinterpret_cast<uintptr_t>(block.data);
        // The part of [from, from + size) in the block.
        const uintptr_t first = std::max(from, data), end = std::min(from + size, data + block.size);
        if (first >= end) continue;
        const auto firstPage = static_cast<uint32_t>((first - data) / STATE_PAGE_BYTES);
        const auto lastPage = static_cast<uint32_t>((end - 1 - data) / STATE_PAGE_BYTES);
        WritingPages(block.firstPage + firstPage, lastPage - firstPage + 1);
        lastBlock = i;
    }
}

void StatePages::WritingPages(uint32_t first, uint32_t count) {
    if (!watched) return;
    const uint32_t end = std::min<uint32_t>(first + count, PageCount());
    // Eight pages a test while all marks have kept them, as they mostly have.
    for (uint32_t page = first; page < end;) {
        if (end - page >= 8) {
            uint64_t eight;
            std::memcpy(&eight, &unkept[page], 8);
            if (eight == 0) {
                page += 8;
                continue;
            }
        }
        if (unkept[page]) Keep(page);
        ++page;
    }
}

// Every mark that has not kept the page keeps it now. One that cannot have the memory for it
// is given up: it holds nothing from then on (StateMark::Holds), and its owner finds out.
void StatePages::Keep(uint32_t page) {
    uint8_t bits = unkept[page];
    unkept[page] = 0;
    for (; bits; bits &= uint8_t(bits - 1)) {
        const auto n = static_cast<uint8_t>(std::countr_zero(bits));
        StateMark& mark = *marks[n];
        if (mark.keepsBytes) {
            const size_t i = mark.kept.size();
            if (i / StateMark::CHUNK_PAGES == mark.chunks.size()) {
                uint8_t* chunk = new (std::nothrow) uint8_t[StateMark::CHUNK_PAGES * STATE_PAGE_BYTES];
                if (!chunk) {
                    mark.lost = true;
                    std::vector<std::unique_ptr<uint8_t[]>>().swap(mark.chunks);
                    for (uint8_t& u : unkept) u = uint8_t(u & ~(1u << n));
                    continue;
                }
                mark.chunks.emplace_back(chunk);  // room reserved by Set
            }
            std::memcpy(mark.Kept(i), pageData[page], STATE_PAGE_BYTES);
        }
        mark.kept.push_back(page);  // room reserved by Set
    }
}

void StatePages::Load(uint8_t* to, const uint8_t* from, size_t size) {
    uint32_t page = watched ? PageOf(to) : NO_PAGE;
    if (page == NO_PAGE) {
        std::memcpy(to, from, size);
        return;
    }
    // Page by page through the block, from where `to` lies in its page.
    size_t within = size_t(to - pageData[page]);
    while (size > 0) {
        const size_t n = std::min(size, size_t(STATE_PAGE_BYTES) - within);
        if (std::memcmp(to, from, n) != 0) {
            if (page != NO_PAGE && unkept[page]) Keep(page);
            std::memcpy(to, from, n);
        }
        to += n, from += n, size -= n;
        // The next page, unless the bytes go on past the block.
        ++page, within = 0;
        if (size > 0 && (page >= PageCount() || pageData[page] != to)) page = PageOf(to);
    }
}

bool StatePages::Set(StateMark& mark) {
    if (mark.pages != this) {
        if (mark.pages) mark.pages->Unregister(mark);
        auto free = std::find(marks.begin(), marks.end(), nullptr);
        if (free == marks.end()) return false;
        mark.bit = static_cast<uint8_t>(free - marks.begin());
        mark.pages = this;
        mark.set = false;
        *free = &mark;
    }
    const uint8_t bit = uint8_t(1u << mark.bit);
    // Unkept again: the pages it kept, or all of them when it held nothing.
    if (mark.Holds()) {
        for (uint32_t page : mark.kept) unkept[page] |= bit;
    } else {
        for (uint8_t& u : unkept) u |= bit;
    }
    // A mark keeps its chunks from one setting to the next, but not many more than it needed.
    const size_t used = (mark.kept.size() + StateMark::CHUNK_PAGES - 1) / StateMark::CHUNK_PAGES;
    const size_t wanted = std::max(used, mark.chunksUsedBefore) + 1;
    if (mark.chunks.size() > wanted) mark.chunks.resize(wanted);
    mark.chunksUsedBefore = used;
    mark.kept.clear();
    mark.set = true;
    mark.lost = false;
    try {
        mark.kept.reserve(PageCount());
        if (mark.keepsBytes) mark.chunks.reserve(PageCount() / StateMark::CHUNK_PAGES + 1);
    } catch (const std::bad_alloc&) {
        mark.lost = true;
    }
    if (mark.lost) {
        Unregister(mark);
        return false;
    }
    watched = true;
    for (uint32_t page : livePages)
        if (unkept[page] & bit) Keep(page);
    if (markSet) markSet(markSetOwner);
    return mark.Holds();
}

void StatePages::Restore(const StateMark& mark) {
    if (!mark.keepsBytes) return;
    for (size_t i = 0; i < mark.kept.size(); ++i) {
        const uint32_t page = mark.kept[i];
        if (unkept[page]) Keep(page);
        std::memcpy(pageData[page], mark.Kept(i), STATE_PAGE_BYTES);
    }
}

bool StatePages::Difference(const StateMark& mark, std::vector<uint8_t>& out) const {
    out.clear();
    if (!mark.Holds() || !mark.keepsBytes) return false;
    std::vector<uint64_t> masks;
    size_t size = 4 + mark.rest.size();
    try {
        masks.resize(mark.kept.size());
        for (size_t i = 0; i < mark.kept.size(); ++i) {
            masks[i] = DifferingBlocks(mark.Kept(i), pageData[mark.kept[i]]);
            if (masks[i]) size += 12 + size_t(std::popcount(masks[i])) * BLOCK_BYTES;
        }
        out.reserve(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Append(out, static_cast<uint32_t>(mark.rest.size()));
    out.insert(out.end(), mark.rest.begin(), mark.rest.end());
    for (size_t i = 0; i < mark.kept.size(); ++i) {
        uint64_t mask = masks[i];
        if (!mask) continue;
        Append(out, mark.kept[i]);
        Append(out, mask);
        const uint8_t* bytes = mark.Kept(i);
        // Each run of blocks that differ, at once.
        while (mask) {
            const int first = std::countr_zero(mask);
            const int end = first + std::countr_one(mask >> first);
            out.insert(out.end(), bytes + first * BLOCK_BYTES, bytes + end * BLOCK_BYTES);
            if (end == 64) break;
            mask &= ~((uint64_t(1) << end) - 1);
        }
    }
    return true;
}

bool StatePages::Apply(const std::vector<uint8_t>& difference, const uint8_t*& rest, size_t& restSize) {
    const size_t size = difference.size();
    const uint8_t* d = difference.data();
    if (size < 4 || Take<uint32_t>(d) > size - 4) return false;
    restSize = Take<uint32_t>(d);
    rest = d + 4;
    const size_t pagesAt = 4 + restSize;
    // Checked whole first: a difference that does not fit these pages changes nothing.
    for (size_t at = pagesAt; at < size;) {
        if (size - at < 12) return false;
        const auto page = Take<uint32_t>(d + at);
        const size_t bytes = size_t(std::popcount(Take<uint64_t>(d + at + 4))) * BLOCK_BYTES;
        if (page >= PageCount() || size - at - 12 < bytes) return false;
        at += 12 + bytes;
    }
    for (size_t at = pagesAt; at < size;) {
        const auto page = Take<uint32_t>(d + at);
        uint64_t mask = Take<uint64_t>(d + at + 4);
        at += 12;
        WritingPages(page, 1);
        for (; mask; mask &= mask - 1, at += BLOCK_BYTES)
            std::memcpy(pageData[page] + std::countr_zero(mask) * BLOCK_BYTES, d + at, BLOCK_BYTES);
    }
    return true;
}

const std::vector<uint64_t>& StatePages::PageHashes() {
    if (pageHashes.size() != PageCount() || !hashed.Holds()) {
        pageHashes.resize(PageCount());
        for (uint32_t page = 0; page < PageCount(); ++page)
            pageHashes[page] = StateHash(pageData[page], STATE_PAGE_BYTES);
    } else {
        for (uint32_t page : hashed.PagesWritten())
            pageHashes[page] = StateHash(pageData[page], STATE_PAGE_BYTES);
    }
    Set(hashed);
    return pageHashes;
}

void StatePages::Unregister(StateMark& mark) {
    if (mark.pages != this) return;
    const auto clear = uint8_t(~(1u << mark.bit));
    for (uint8_t& u : unkept) u &= clear;
    marks[mark.bit] = nullptr;
    mark.pages = nullptr;
    mark.set = false;
    watched = std::any_of(marks.begin(), marks.end(), [](const StateMark* m) { return m != nullptr; });
}
