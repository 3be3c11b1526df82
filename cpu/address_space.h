#pragma once
#include <cstdint>
#include <cstring>

// The SE3208's flat 32-bit, little-endian address space: 65,536 pages of 64 KB in a read
// table (reads and instruction fetch) and a write table. A page is either direct (host
// memory) or served by handler functions that receive the full 32-bit address.
using ReadHandler8 = uint8_t (*)(uint32_t address);
using ReadHandler16 = uint16_t (*)(uint32_t address);
using ReadHandler32 = uint32_t (*)(uint32_t address);
using WriteHandler8 = void (*)(uint32_t address, uint8_t value);
using WriteHandler16 = void (*)(uint32_t address, uint16_t value);
using WriteHandler32 = void (*)(uint32_t address, uint32_t value);

// A direct page keeps the host pointer of its own first byte, so the host byte of address
// A is directBase + (A & 0xFFFF). A null directBase marks a handler page; a direct mapping
// can never look like one, whatever numeric value the host buffer's address has.
template <typename H8, typename H16, typename H32>
struct MemoryPage {
    uint8_t* directBase;
    H8 handler8;
    H16 handler16;
    H32 handler32;
};
using ReadPage = MemoryPage<ReadHandler8, ReadHandler16, ReadHandler32>;
using WritePage = MemoryPage<WriteHandler8, WriteHandler16, WriteHandler32>;

constexpr uint32_t PAGE_COUNT = 65536;
// Every buffer mapped directly must have this many spare bytes after its end: a multi-byte
// access in the last bytes of the buffer reads (or writes) them and nothing beyond.
constexpr uint32_t DIRECT_SLACK = 4;

extern ReadPage readPages[PAGE_COUNT];
extern WritePage writePages[PAGE_COUNT];

void ResetPages();
// Maps the pages from start (64 KB aligned) to end (inclusive last address). With a host
// pointer the range is direct: address start + n is host byte n; otherwise the handlers.
void MapRead(uint32_t start, uint32_t end, uint8_t* host, ReadHandler8 r8, ReadHandler16 r16,
             ReadHandler32 r32);
void MapWrite(uint32_t start, uint32_t end, uint8_t* host, WriteHandler8 w8, WriteHandler16 w16,
              WriteHandler32 w32);

inline uint8_t Read8(uint32_t a) {
    const ReadPage& p = readPages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) return p.directBase[a & 0xFFFF];
    return p.handler8(a);
}

inline uint16_t Read16(uint32_t a) {
    const ReadPage& p = readPages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) {
        uint16_t v;
        std::memcpy(&v, p.directBase + (a & 0xFFFF), 2);
        return v;
    }
    return p.handler16(a);
}

inline uint32_t Read32(uint32_t a) {
    const ReadPage& p = readPages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) {
        uint32_t v;
        std::memcpy(&v, p.directBase + (a & 0xFFFF), 4);
        return v;
    }
    return p.handler32(a);
}

inline void Write8(uint32_t a, uint8_t v) {
    const WritePage& p = writePages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) {
        p.directBase[a & 0xFFFF] = v;
        return;
    }
    p.handler8(a, v);
}

inline void Write16(uint32_t a, uint16_t v) {
    const WritePage& p = writePages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) {
        std::memcpy(p.directBase + (a & 0xFFFF), &v, 2);
        return;
    }
    p.handler16(a, v);
}

inline void Write32(uint32_t a, uint32_t v) {
    const WritePage& p = writePages[a >> 16];
    if (__builtin_expect(p.directBase != nullptr, 1)) {
        std::memcpy(p.directBase + (a & 0xFFFF), &v, 4);
        return;
    }
    p.handler32(a, v);
}
