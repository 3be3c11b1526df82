#include "debug/address_watch.h"

#include <cstring>

namespace {

// A multi-byte access is served by the page of its first byte, so a watched byte is within
// reach of the page before it too when it lies in the first bytes of its page.
constexpr uint32_t WIDEST_ACCESS = 4;

void MarkPages(uint8_t* pages, const Watchpoint& w) {
    // With first at 0x20000 reach is 0x1FFFD, so page 1 is marked beside page 2: a 4-byte access
    // at 0x1FFFE touches the watched byte. Near address 0 the subtraction would wrap, hence the
    // clamp.
    const uint32_t reach = w.first < WIDEST_ACCESS - 1 ? 0 : w.first - (WIDEST_ACCESS - 1);
    for (uint32_t page = reach >> 16; page <= w.last >> 16; ++page) pages[page] = 1;
}

}  // namespace

AddressWatch::AddressWatch(AddressSpace& s) : space(s) {}

// Writes to the space if watchpoints are still set, so the space has to outlive the watch.
AddressWatch::~AddressWatch() { StandDown(); }

void AddressWatch::Set(const std::vector<Watchpoint>& watchpoints) {
    list.clear();
    for (const Watchpoint& w : watchpoints)
        if (w.first <= w.last && (w.reads || w.writes)) list.push_back(w);
    hit = false;
    Apply();
}

void AddressWatch::LogAccesses(bool on) {
    if (on == logging) return;
    logging = on;
    log.clear();
    Apply();
}

void AddressWatch::Apply() {
    // The log wants every page.
    std::memset(readWatched.get(), logging, PAGE_COUNT);
    std::memset(writeWatched.get(), logging, PAGE_COUNT);
    bool any = false;
    for (const Watchpoint& w : list) {
        if (!w.enabled) continue;
        if (w.reads) MarkPages(readWatched.get(), w);
        if (w.writes) MarkPages(writeWatched.get(), w);
        any = true;
    }
    if (!any && !logging) {
        StandDown();
        return;
    }
    if (!saved) Stand();
    Cover(false, 0, PAGE_COUNT - 1);
    Cover(true, 0, PAGE_COUNT - 1);
}

bool AddressWatch::TakeHit(WatchHit& out) {
    if (!hit) return false;
    out = firstHit;
    hit = false;
    return true;
}

void AddressWatch::Stand() {
    saved = std::make_unique<Mapped>();
    std::memcpy(&saved->read, &space.read, sizeof saved->read);
    std::memcpy(&saved->write, &space.write, sizeof saved->write);
    device = space.device;
    listener = space.mapListener;
    // Handlers already in the tables expect the old device, which is why Set covers all pages
    // right after this.
    space.device = this;
    space.mapListener = this;
}

void AddressWatch::StandDown() {
    if (!saved) return;
    std::memcpy(&space.read, &saved->read, sizeof space.read);
    std::memcpy(&space.write, &saved->write, sizeof space.write);
    space.device = device;
    space.mapListener = listener;
    saved.reset();
}

// The watch's handlers on the pages a watchpoint reaches and on every handler page (whose
// handlers want their own device); the other direct pages stay direct.
void AddressWatch::Cover(bool write, uint32_t firstPage, uint32_t lastPage) {
    for (uint32_t page = firstPage; page <= lastPage; ++page) {
        if (write) {
            // A direct offset of 0 means the page is served by handlers.
            const bool through = writeWatched[page] || saved->write.directOffset[page] == 0;
            space.write.directOffset[page] = through ? 0 : saved->write.directOffset[page];
            space.write.handlers[page] = {WatchedWrite<uint8_t>, WatchedWrite<uint16_t>,
                                          WatchedWrite<uint32_t>};
        } else {
            const bool through = readWatched[page] || saved->read.directOffset[page] == 0;
            space.read.directOffset[page] = through ? 0 : saved->read.directOffset[page];
            space.read.handlers[page] = {WatchedRead<uint8_t>, WatchedRead<uint16_t>, WatchedRead<uint32_t>};
        }
    }
}

// What was just mapped is what the watch's pages pass on to from now on.
void AddressWatch::PagesMapped(bool write, uint32_t firstPage, uint32_t lastPage) {
    // The new mapping is saved before Cover replaces it in the live tables; the other way round it
    // would be lost.
    for (uint32_t page = firstPage; page <= lastPage; ++page) {
        if (write) {
            saved->write.directOffset[page] = space.write.directOffset[page];
            saved->write.handlers[page] = space.write.handlers[page];
        } else {
            saved->read.directOffset[page] = space.read.directOffset[page];
            saved->read.handlers[page] = space.read.handlers[page];
        }
    }
    Cover(write, firstPage, lastPage);
    if (listener) listener->PagesMapped(write, firstPage, lastPage);
}

void AddressWatch::Note(uint32_t address, uint32_t width, bool write, uint32_t value) {
    const MemoryAccess access{address, value, uint8_t(width), write};
    if (logging && handlerDepth == 0) log.push_back(access);
    if (hit) return;
    const uint64_t last = uint64_t(address) + width - 1;
    for (uint32_t i = 0; i < list.size(); ++i) {
        const Watchpoint& w = list[i];
        if (!w.enabled || !(write ? w.writes : w.reads) || last < w.first || address > w.last) continue;
        // Inside a handler, the accesses are a DMA transfer's, started by the write to it.
        firstHit = {access, i, handlerDepth > 0};
        hit = true;
        return;
    }
}

template <typename T>
T AddressWatch::WatchedRead(void* watch, uint32_t address) {
    auto& w = *static_cast<AddressWatch*>(watch);
    ++w.handlerDepth;
    const T value = AddressSpace::ReadThrough<T>(w.saved->read, w.device, address);
    --w.handlerDepth;
    if (w.readWatched[address >> 16]) w.Note(address, sizeof(T), false, value);
    return value;
}

template <typename T>
void AddressWatch::WatchedWrite(void* watch, uint32_t address, T value) {
    auto& w = *static_cast<AddressWatch*>(watch);
    // Noted first: the handler may map pages again (the flash window) or reach the watch.
    if (w.writeWatched[address >> 16]) w.Note(address, sizeof(T), true, value);
    ++w.handlerDepth;
    AddressSpace::WriteThrough(w.saved->write, w.device, address, value);
    --w.handlerDepth;
}

// Through the live tables this read could itself be noted as a hit, so while the watch stands it
// goes by the saved ones.
uint8_t AddressWatch::Read8(uint32_t address) const {
    return saved ? AddressSpace::ReadThrough<uint8_t>(saved->read, device, address) : space.Read8(address);
}

uint16_t AddressWatch::Read16(uint32_t address) const {
    return saved ? AddressSpace::ReadThrough<uint16_t>(saved->read, device, address) : space.Read16(address);
}

void AddressWatch::Write8(uint32_t address, uint8_t value) {
    if (saved)
        AddressSpace::WriteThrough(saved->write, device, address, value);
    else
        space.Write8(address, value);
}
