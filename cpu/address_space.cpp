#include "cpu/address_space.h"

ReadPage readPages[PAGE_COUNT];
WritePage writePages[PAGE_COUNT];

namespace {
uint8_t Unmapped8(uint32_t) { return 0; }
uint16_t Unmapped16(uint32_t) { return 0; }
uint32_t Unmapped32(uint32_t) { return 0; }
void Ignore8(uint32_t, uint8_t) {}
void Ignore16(uint32_t, uint16_t) {}
void Ignore32(uint32_t, uint32_t) {}

template <typename Page, typename H8, typename H16, typename H32>
void MapPages(Page* table, uint32_t start, uint32_t end, uint8_t* host, H8 h8, H16 h16, H32 h32) {
    uint32_t first = start >> 16;
    uint32_t last = first + ((end - start) >> 16);
    for (uint32_t page = first; page <= last && page < PAGE_COUNT; ++page) {
        if (host)
            table[page] = {host + ((page - first) << 16), nullptr, nullptr, nullptr};
        else
            table[page] = {nullptr, h8, h16, h32};
    }
}
}  // namespace

void ResetPages() {
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        readPages[page] = {nullptr, Unmapped8, Unmapped16, Unmapped32};
        writePages[page] = {nullptr, Ignore8, Ignore16, Ignore32};
    }
}

void MapRead(uint32_t start, uint32_t end, uint8_t* host, ReadHandler8 r8, ReadHandler16 r16,
             ReadHandler32 r32) {
    MapPages(readPages, start, end, host, r8 ? r8 : Unmapped8, r16 ? r16 : Unmapped16,
             r32 ? r32 : Unmapped32);
}

void MapWrite(uint32_t start, uint32_t end, uint8_t* host, WriteHandler8 w8, WriteHandler16 w16,
              WriteHandler32 w32) {
    MapPages(writePages, start, end, host, w8 ? w8 : Ignore8, w16 ? w16 : Ignore16,
             w32 ? w32 : Ignore32);
}

namespace {
// The tables answer as unmapped from the start, before any board maps them.
struct InitialPages {
    InitialPages() { ResetPages(); }
} initialPages;
}  // namespace
