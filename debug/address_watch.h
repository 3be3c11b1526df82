#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/address_space.h"

// Every access of any width, by the processor or a DMA transfer, that touches a byte of
// [first, last] and is of a kind watched.
// The debugger stops only when it is enabled, its condition (none: always) holds after the
// access, and it has been hit so hitCount times (0 and 1: the first time on).
struct Watchpoint {
    uint32_t first = 0;
    uint32_t last = 0;
    bool reads = false;
    bool writes = true;
    bool enabled = true;
    std::string condition = {};
    uint32_t hitCount = 0;
    bool operator==(const Watchpoint&) const = default;
};

// One access of the processor (or of a DMA transfer) to the address space.
struct MemoryAccess {
    uint32_t address = 0;
    uint32_t value = 0;  // read or written
    uint8_t width = 0;   // bytes
    bool write = false;
};

// An access that touched a watchpoint.
struct WatchHit : MemoryAccess {
    uint32_t watchpoint = 0;  // its index
    bool dma = false;         // made by a DMA transfer (started by the instruction), not by it
};

// Watchpoints on an address space. Direct pages are reached without a call, so while any
// watchpoint is set the watch stands in front of the space: the space's device is the
// watch, and every page that a watchpoint touches, and every handler page, is served by
// handlers of the watch, which pass each access on to what the page maps (host memory, or
// the handlers with their own device) and note those that touch a watchpoint. Pages mapped
// while it stands (the board maps the flash window again as it runs) are taken in the same
// way. With no watchpoint the space is as mapped and nothing of the watch is looked at.
//
// For a trace the watch can also log every access made from outside the space's handlers:
// the processor's loads and stores and the pushes and vector read of an interrupt entry, but
// not what a device does inside a handler (the copies of a DMA transfer started by a store).
class AddressWatch : public PageMapListener {
public:
    explicit AddressWatch(AddressSpace& space);
    ~AddressWatch() override;
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    void Set(const std::vector<Watchpoint>& watchpoints);
    const std::vector<Watchpoint>& Watchpoints() const { return list; }
    bool Active() const { return saved != nullptr; }
    // The first access that touched a watchpoint since the last call; false when none did.
    bool TakeHit(WatchHit& hit);
    bool HasHit() const { return hit; }
    // Logging on: every access is also appended to Log() until ClearLog.
    void LogAccesses(bool on);
    const std::vector<MemoryAccess>& Log() const { return log; }
    void ClearLog() { log.clear(); }

    // Accesses as the processor makes them, without the watch noticing them.
    uint8_t Read8(uint32_t address) const;
    uint16_t Read16(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value);

    void PagesMapped(bool write, uint32_t firstPage, uint32_t lastPage) override;

private:
    // The space's tables as mapped, which the watch's pages pass the accesses on to.
    struct Mapped {
        ReadPageTable read;
        WritePageTable write;
    };

    AddressSpace& space;
    std::vector<Watchpoint> list;
    std::unique_ptr<Mapped> saved;  // while the watch stands
    void* device = nullptr;         // the space's own
    PageMapListener* listener = nullptr;
    // Pages with a watched byte within their accesses' reach, by kind.
    std::unique_ptr<uint8_t[]> readWatched = std::make_unique<uint8_t[]>(PAGE_COUNT);
    std::unique_ptr<uint8_t[]> writeWatched = std::make_unique<uint8_t[]>(PAGE_COUNT);
    bool hit = false;
    WatchHit firstHit;
    bool logging = false;
    uint32_t handlerDepth = 0;  // accesses passed on to handlers under way
    std::vector<MemoryAccess> log;

    // Stands in front of the space, covering what the watchpoints and the log want, or
    // stands down when neither wants anything.
    void Apply();
    void Stand();
    void StandDown();
    void Cover(bool write, uint32_t firstPage, uint32_t lastPage);
    void Note(uint32_t address, uint32_t width, bool write, uint32_t value);
    // The handlers of the watch's pages, on the watch as the space's device.
    template <typename T>
    static T WatchedRead(void* watch, uint32_t address);
    template <typename T>
    static void WatchedWrite(void* watch, uint32_t address, T value);
};
