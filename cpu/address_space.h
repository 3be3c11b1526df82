#pragma once
#include <cstdint>
#include <cstring>

// The SE3208's flat 32-bit, little-endian address space: 65,536 pages of 64 KB in a read
// table (reads and instruction fetch) and a write table. A page is either direct (host
// memory) or served by handler functions, which receive the space's device pointer (the
// board that installed them) and the full 32-bit address.
using ReadHandler8 = uint8_t (*)(void* device, uint32_t address);
using ReadHandler16 = uint16_t (*)(void* device, uint32_t address);
using ReadHandler32 = uint32_t (*)(void* device, uint32_t address);
using WriteHandler8 = void (*)(void* device, uint32_t address, uint8_t value);
using WriteHandler16 = void (*)(void* device, uint32_t address, uint16_t value);
using WriteHandler32 = void (*)(void* device, uint32_t address, uint32_t value);

constexpr uint32_t PAGE_COUNT = 65536;
// Every buffer mapped directly must have this many spare bytes after its end: a multi-byte
// access in the last bytes of the buffer reads (or writes) them and nothing beyond.
constexpr uint32_t DIRECT_SLACK = 4;

template <typename H8, typename H16, typename H32>
struct PageHandlers {
    H8 handler8;
    H16 handler16;
    H32 handler32;
};

// The offsets and the handlers are kept in separate arrays: an access to a direct page, the
// instruction fetch above all, touches one 8-byte offset and nothing else.
//
// directOffset[page] non-zero: the page is direct and the host byte of emulated address A
// is at directOffset + A. Zero: the page goes to its handlers. A direct range whose host
// buffer happens to sit at its own emulated address (an offset of zero) is mapped to
// handlers that access the host memory at that address, so the rule has no exception.
template <typename H8, typename H16, typename H32>
struct PageTable {
    uintptr_t directOffset[PAGE_COUNT];
    PageHandlers<H8, H16, H32> handlers[PAGE_COUNT];
};
using ReadPageTable = PageTable<ReadHandler8, ReadHandler16, ReadHandler32>;
using WritePageTable = PageTable<WriteHandler8, WriteHandler16, WriteHandler32>;

// Told of every change of the page tables, after it is made: a debugger's watch keeps pages
// of its own in front of what is mapped.
class PageMapListener {
public:
    virtual ~PageMapListener() = default;
    virtual void PagesMapped(bool write, uint32_t firstPage, uint32_t lastPage) = 0;
};

// One machine's address space (4 MB of tables: make it part of a heap object). It starts
// with every page unmapped: reads give 0, writes are dropped.
class AddressSpace {
public:
    ReadPageTable read;
    WritePageTable write;
    void* device = nullptr;  // handed to every handler
    PageMapListener* mapListener = nullptr;

    AddressSpace() { ResetPages(); }
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    void ResetPages();
    // Maps the pages from start (64 KB aligned) to end (inclusive last address). With a host
    // pointer the range is direct: address start + n is host byte n; otherwise the handlers.
    void MapRead(uint32_t start, uint32_t end, uint8_t* host, ReadHandler8 r8, ReadHandler16 r16,
                 ReadHandler32 r32);
    void MapWrite(uint32_t start, uint32_t end, uint8_t* host, WriteHandler8 w8, WriteHandler16 w16,
                  WriteHandler32 w32);

    uint8_t Read8(uint32_t a) { return ReadThrough<uint8_t>(read, device, a); }
    uint16_t Read16(uint32_t a) { return ReadThrough<uint16_t>(read, device, a); }
    uint32_t Read32(uint32_t a) { return ReadThrough<uint32_t>(read, device, a); }
    void Write8(uint32_t a, uint8_t v) { WriteThrough(write, device, a, v); }
    void Write16(uint32_t a, uint16_t v) { WriteThrough(write, device, a, v); }
    void Write32(uint32_t a, uint32_t v) { WriteThrough(write, device, a, v); }

    // An access of sizeof(T) bytes as a table maps it, its handlers given device: the space's
    // own accesses, and a watch's that passes them on to the tables it stands in front of.
    template <typename T>
    static T ReadThrough(const ReadPageTable& table, void* device, uint32_t a) {
        const uintptr_t offset = table.directOffset[a >> 16];
        if (__builtin_expect(offset != 0, 1)) {
            T v;
            std::memcpy(&v, reinterpret_cast<const uint8_t*>(offset + a), sizeof v);
            return v;
        }
        const auto& h = table.handlers[a >> 16];
        if constexpr (sizeof(T) == 1)
            return h.handler8(device, a);
        else if constexpr (sizeof(T) == 2)
            return h.handler16(device, a);
        else
            return h.handler32(device, a);
    }

    template <typename T>
    static void WriteThrough(const WritePageTable& table, void* device, uint32_t a, T v) {
        const uintptr_t offset = table.directOffset[a >> 16];
        if (__builtin_expect(offset != 0, 1)) {
            std::memcpy(reinterpret_cast<uint8_t*>(offset + a), &v, sizeof v);
            return;
        }
        const auto& h = table.handlers[a >> 16];
        if constexpr (sizeof(T) == 1)
            h.handler8(device, a, v);
        else if constexpr (sizeof(T) == 2)
            h.handler16(device, a, v);
        else
            h.handler32(device, a, v);
    }
};
