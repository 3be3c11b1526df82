#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "cpu/decoded_op.h"

// The processor's decoded blocks: straight runs of code on a direct page, decoded once into
// ops and found again by their address. A block starts where execution enters it and ends
// with a transfer of control (a conditional branch not taken goes on inside it), at the end
// of its 64 KB page or at MAX_INSTRUCTIONS; EXT prefixes are folded into the instruction they
// widen.
//
// A block keeps a copy of the bytes it was decoded from and is used only while the page
// still holds them there, so nothing that writes code has to say so: the processor's own
// stores, a DMA transfer, a state load, a reset, a bank switch or the host. A block whose
// bytes changed is decoded again when execution next enters it. While a block runs, a direct
// store into its own bytes, and every access that reaches a device, leaves it after that
// instruction (see se3208_internal.h), so code written ahead of PC runs as written.
//
// Holding a block to memory costs a compare of its bytes, so it is done only when something
// may have written code since the block last passed: each block remembers the processor's
// codeEpoch at which it did, and the epoch moves on at every Run (the host may have written
// anything in between), after every access through the page tables (a device, a DMA) and
// after a direct store into a code page: a host page of CODE_PAGE_BITS that holds a decoded
// block, or lies just below one. Code pages are looked up by the low bits of the host page
// number; two pages that share an entry only cost a compare more.
//
// Code on handler pages is never decoded ahead: what a fetch there returns may change with
// the device's state. (The board maps the flash window's pages straight onto the bank
// wherever that reads the same, so game code in the flash is decoded like code in RAM.)
class CodeCache {
public:
    static constexpr uint32_t MAX_INSTRUCTIONS = 32;

    static constexpr uint32_t CODE_PAGE_BITS = 12;
    static constexpr uint32_t CODE_PAGE_MASK = 0xFFFF;
    // The code pages of a processor without decoded blocks: none.
    static const uint8_t NO_CODE_PAGES[CODE_PAGE_MASK + 1];

    struct Block {
        uint32_t pc = 0;
        uint32_t count = 0;  // instructions; 0 in a slot that holds no block
        uint64_t epoch = 0;  // when the block last matched memory
        const DecodedOp* ops = nullptr;
        const uint8_t* bytes = nullptr;  // the 2 * count bytes decoded
        // The block that ran after this one last time, for the next time: the block decoded
        // at an address is in that address's slot, so while its pc and epoch still match it is
        // what Find would give.
        Block* next = nullptr;
    };

    CodeCache();

    // The block at pc, whose code lies at host on a direct page; decoded if there is none
    // or its bytes changed.
    Block& Find(uint32_t pc, const uint8_t* host, uint64_t epoch) {
        Block& block = table[Index(pc)];
        if (block.pc == pc) {
            // An empty slot's epoch is 0, which Run has moved past before it looks.
            if (block.epoch == epoch) return block;
            if (block.count != 0 && SameBytes(block.bytes, host, 2 * block.count)) {
                block.epoch = epoch;
                return block;
            }
        }
        return Decode(block, pc, host, epoch);
    }

    const uint8_t* CodePages() const { return codePages.get(); }

    // The instructions of the block decoded at pc, if any.
    uint32_t CountAt(uint32_t pc) const {
        const Block& block = table[Index(pc)];
        return block.pc == pc ? block.count : 0;
    }

private:
    static constexpr uint32_t TABLE_BITS = 14;
    // Room for the ops and bytes of this many instructions, then everything is dropped and
    // decoded afresh.
    static constexpr uint32_t CAPACITY = 1u << 16;

    std::unique_ptr<Block[]> table;
    std::unique_ptr<DecodedOp[]> ops;      // each block's ops, then its end
    std::unique_ptr<uint8_t[]> bytes;      // each block's bytes
    std::unique_ptr<uint8_t[]> codePages;  // non-zero: the host page may hold decoded code
    uint32_t opsUsed = 0;
    uint32_t bytesUsed = 0;

    static uint32_t Index(uint32_t pc) { return (pc * 0x9E3779B1u) >> (32 - TABLE_BITS); }

    // n is even.
    static bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
        uint64_t x, y;
        for (; n >= 8; n -= 8, a += 8, b += 8) {
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y) return false;
        }
        uint32_t u = 0, v = 0;
        if (n & 4) {
            std::memcpy(&u, a, 4);
            std::memcpy(&v, b, 4);
            if (u != v) return false;
            a += 4, b += 4;
        }
        uint16_t h = 0, k = 0;
        if (n & 2) {
            std::memcpy(&h, a, 2);
            std::memcpy(&k, b, 2);
        }
        return h == k;
    }

    Block& Decode(Block& block, uint32_t pc, const uint8_t* host, uint64_t epoch);
    void Clear();
};
