/*
 * Turns the code at an address into a row of ops closed by an end op, kept with a copy of its
 * bytes for Find to compare with memory. Both go into shared buffers that are only filled
 * forwards: a block decoded again takes new room, and Clear drops every block at once when the
 * longest possible one might not fit. Each block also marks the host pages from which a store
 * could reach it.
 */
#include "cpu/code_cache.h"

#include "cpu/se3208_internal.h"

using namespace se3208;

namespace {
// The widest direct store of the fast paths: a PUSH of ten words. A store that starts this
// far below a block may reach it.
constexpr uint32_t WIDEST_STORE = 40;
}  // namespace

const uint8_t CodeCache::NO_CODE_PAGES[CODE_PAGE_MASK + 1] = {};

CodeCache::CodeCache()
    : table(std::make_unique<Block[]>(1u << TABLE_BITS)),
      ops(std::make_unique_for_overwrite<DecodedOp[]>(CAPACITY)),
      bytes(std::make_unique_for_overwrite<uint8_t[]>(2 * CAPACITY)),
      codePages(std::make_unique<uint8_t[]>(CODE_PAGE_MASK + 1)) {}

void CodeCache::Clear() {
    for (uint32_t i = 0; i < (1u << TABLE_BITS); ++i) table[i] = {};
    std::memset(codePages.get(), 0, CODE_PAGE_MASK + 1);
    opsUsed = bytesUsed = 0;
}

CodeCache::Block& CodeCache::Decode(Block& block, uint32_t pc, const uint8_t* host, uint64_t epoch) {
    // Tested for the longest block, 32 ops plus the end op and 64 bytes, so nothing below checks
    // for room. Clear also empties the slot that block refers to, but the table stays where it is
    // and the reference remains good.
    if (opsUsed + MAX_INSTRUCTIONS + 1 > CAPACITY || bytesUsed + 2 * MAX_INSTRUCTIONS > 2 * CAPACITY) Clear();
    DecodedOp* const out = &ops[opsUsed];
    const auto opcodeAt = [&](uint32_t i) {
        uint16_t v;
        std::memcpy(&v, host + 2 * i, 2);
        return v;
    };
    // Instruction i of the block is on the block's page and within its length.
    const auto fits = [&](uint32_t i) { return i < MAX_INSTRUCTIONS && ((pc + 2 * i) >> 16) == (pc >> 16); };

    uint32_t count = 0, n = 0;
    for (bool open = true; open && fits(count);) {
        const uint16_t opcode = opcodeAt(count);
        const OpcodeEntry* entry = &dispatchTable[opcode];
        if (entry->flow == Flow::Prefix) {
            // EXT prefixes and the instruction after them, if it takes its extension.
            uint32_t prefixes = 1;
            while (fits(count + prefixes) && dispatchTable[opcodeAt(count + prefixes)].flow == Flow::Prefix)
                ++prefixes;
            if (fits(count + prefixes)) {
                const uint16_t widened = opcodeAt(count + prefixes);
                const OpcodeEntry& target = dispatchTable[widened];
                if (target.prefixed) {
                    uint32_t er = 0;
                    for (uint32_t i = 0; i < prefixes; ++i) er = ErAfterExt(er, i != 0, opcodeAt(count + i));
                    // Two prefixes at the start of a block make count 3: the op gets address pc +
                    // 4 and done 3, one op for three instructions.
                    count += prefixes + 1;
                    PlacePrefixedOp(out[n++], target, widened, pc + 2 * (count - 1), uint8_t(count), er,
                                    uint8_t(prefixes));
                    open = !EndsBlock(target.flow);
                    continue;
                }
            }
        }
        // An EXT that could not be folded, because its run meets the block's limit or an
        // instruction without a prefixed handler, becomes an op of its own.
        PlaceOp(out[n++], *entry, opcode, pc + 2 * count, uint8_t(count + 1));
        ++count;
        open = !EndsBlock(entry->flow);
    }
    out[n] = {EndOfBlock, 0, 0, 0, uint8_t(count), 0};
    opsUsed += n + 1;

    uint8_t* const copy = &bytes[bytesUsed];
    std::memcpy(copy, host, 2 * count);
    bytesUsed += 2 * count;
    // A 40-byte store starting 39 bytes below the block still hits its first byte. With the code
    // at offset 0x010 of a host page, the page before is marked too.
    const uintptr_t first = reinterpret_cast<uintptr_t>(host) - (WIDEST_STORE - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(host) + 2 * count - 1;
    for (uintptr_t page = first >> CODE_PAGE_BITS; page <= last >> CODE_PAGE_BITS; ++page)
        codePages[page & CODE_PAGE_MASK] = 1;
    block = {pc, count, epoch, out, copy, nullptr};
    return block;
}
