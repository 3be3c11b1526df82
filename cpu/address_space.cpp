/*
 * Fills the page tables that AddressSpace's accesses look up. MapRead and MapWrite replace null
 * handlers with defaults, so a page without host memory still has something to call, and MapPages
 * stores one offset and one handler set per page. The listener, if there is one, then hears which
 * pages changed.
 */
#include "cpu/address_space.h"

#include <utility>

namespace {
uint8_t Unmapped8(void*, uint32_t) { return 0; }
uint16_t Unmapped16(void*, uint32_t) { return 0; }
uint32_t Unmapped32(void*, uint32_t) { return 0; }
void Ignore8(void*, uint32_t, uint8_t) {}
void Ignore16(void*, uint32_t, uint16_t) {}
void Ignore32(void*, uint32_t, uint32_t) {}

// A direct range whose host buffer lies at its own emulated address: host = address.
template <typename T>
T IdentityRead(void*, uint32_t a) {
    T v;
    // memcpy because the emulated address may not be aligned for T.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(uintptr_t(a)), sizeof v);
    return v;
}
template <typename T>
void IdentityWrite(void*, uint32_t a, T v) {
    std::memcpy(reinterpret_cast<uint8_t*>(uintptr_t(a)), &v, sizeof v);
}

// The pages mapped, first and last, for the listener.
template <typename Table, typename H8, typename H16, typename H32>
std::pair<uint32_t, uint32_t> MapPages(Table& table, uint32_t start, uint32_t end, uint8_t* host, H8 h8,
                                       H16 h16, H32 h32, H8 identity8, H16 identity16, H32 identity32) {
    const uint32_t first = start >> 16;
    // From 0x00100000 to 0x0012FFFF, first is 0x10 and the difference 0x2FFFF adds 2, so last is
    // 0x12.
    const uint32_t last = first + ((end - start) >> 16);
    // Host 0x50000000 for start 0x02000000 gives 0x4E000000, and address 0x02000010 then lands on
    // 0x50000010. A host below start wraps, and adding the address wraps it back.
    const uintptr_t offset = host ? reinterpret_cast<uintptr_t>(host) - start : 0;
    // A stored zero sends accesses to the handlers, so these must reach the host memory
    // themselves.
    if (host && offset == 0) h8 = identity8, h16 = identity16, h32 = identity32;
    // With end below start the difference wraps and last can pass the table; the second test stops
    // at its final page.
    for (uint32_t page = first; page <= last && page < PAGE_COUNT; ++page) {
        table.directOffset[page] = offset;
        table.handlers[page] = {h8, h16, h32};
    }
    return {first, last < PAGE_COUNT ? last : PAGE_COUNT - 1};
}
}  // namespace

// The constructor runs this while mapListener is still null, so that first reset is not announced.
void AddressSpace::ResetPages() {
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        read.directOffset[page] = 0;
        read.handlers[page] = {Unmapped8, Unmapped16, Unmapped32};
        write.directOffset[page] = 0;
        write.handlers[page] = {Ignore8, Ignore16, Ignore32};
    }
    if (mapListener) {
        mapListener->PagesMapped(false, 0, PAGE_COUNT - 1);
        mapListener->PagesMapped(true, 0, PAGE_COUNT - 1);
    }
}

void AddressSpace::MapRead(uint32_t start, uint32_t end, uint8_t* host, ReadHandler8 r8, ReadHandler16 r16,
                           ReadHandler32 r32) {
    // With a host pointer the handlers are stored as well, but stay unused while the offset is
    // non-zero.
    const auto [first, last] =
        MapPages(read, start, end, host, r8 ? r8 : Unmapped8, r16 ? r16 : Unmapped16, r32 ? r32 : Unmapped32,
                 IdentityRead<uint8_t>, IdentityRead<uint16_t>, IdentityRead<uint32_t>);
    if (mapListener) mapListener->PagesMapped(false, first, last);
}

void AddressSpace::MapWrite(uint32_t start, uint32_t end, uint8_t* host, WriteHandler8 w8, WriteHandler16 w16,
                            WriteHandler32 w32) {
    // Only the write table changes: a range mapped for reading alone keeps its earlier write
    // mapping.
    const auto [first, last] =
        MapPages(write, start, end, host, w8 ? w8 : Ignore8, w16 ? w16 : Ignore16, w32 ? w32 : Ignore32,
                 IdentityWrite<uint8_t>, IdentityWrite<uint16_t>, IdentityWrite<uint32_t>);
    if (mapListener) mapListener->PagesMapped(true, first, last);
}
