/*
 * Implements what machines share: hashing their state, marking it and returning to it, and the
 * table of drivers that creates them by name. The state work rests on Serialize, walked with
 * different visitors to count, copy or hash the pieces. A machine with tracked pages leaves those
 * to StatePages, and only the pieces outside them pass through OutsidePages; one without goes
 * through its whole snapshot. Both ways depend on Serialize visiting the same pieces in the same
 * order each time.
 */
#include "core/machine.h"

#include <cctype>
#include <new>

#include "core/host_order.h"
#include "core/rom_loader.h"
#include "core/state_hash.h"
#include "core/state_pages.h"
#include "core/state_visitor.h"

// Static storage starts zeroed, so an entry has a null shortName and a free marker until it is
// registered.
MachineDriver MachineDriverTable[MACHINE_DRIVER_TABLE_SIZE];

namespace {

// The pieces of Serialize that no page holds, in walk order: counted, copied out to `out` or
// back in from `in`.
struct OutsidePages : StateVisitor {
    const StatePages* pages;
    uint8_t* out = nullptr;
    const uint8_t* in = nullptr;
    // Both the count and the offset of the next piece: it grows on every walk, so it must go back
    // to 0 between a counting walk and a copying one.
    size_t size = 0;
    explicit OutsidePages(const StatePages* p) : pages(p) {}
    void Piece(const char*, void* data, uint32_t bytes, Check) override {
        if (pages && pages->Covers(data, bytes)) return;
        if (out) std::memcpy(out + size, data, bytes);
        if (in) std::memcpy(data, in + size, bytes);
        size += bytes;
    }
};

}  // namespace

// Every piece of Serialize where it lies, nothing copied; the pages by their hashes.
uint64_t Machine::StateHash() const {
    StatePages* pages = Pages();
    struct Hashing : StateVisitor {
        StateHasher hasher;
        const StatePages* pages = nullptr;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            if (!pages || !pages->Covers(data, size)) hasher.Update(static_cast<const uint8_t*>(data), size);
        }
    } hashing;
    if (pages && pages->PageCount() != 0) {
        const std::vector<uint64_t>& hashes = pages->PageHashes();
        hashing.hasher.Update(reinterpret_cast<const uint8_t*>(hashes.data()),
                              hashes.size() * sizeof(uint64_t));
        // Set only when the page hashes went in; otherwise the visitor covers nothing and hashes
        // every piece itself.
        hashing.pages = pages;
    }
    // Serialize is not const because the same walk can also load state; this visitor only reads.
    const_cast<Machine*>(this)->Serialize(hashing);
    return hashing.hasher.Digest();
}

bool Machine::SetMark(StateMark& mark) {
    StatePages* pages = Pages();
    if (!pages) {
        // A whole snapshot, in whole 64-byte blocks (the bytes past it zero).
        if (mark.pages) mark.pages->Unregister(mark);
        // Cleared before anything can fail, so a failed call does not leave an older state marked.
        mark.set = mark.lost = false;
        const uint32_t size = SnapshotSize();
        if (size == 0) return false;
        try {
            mark.rest.resize(WholeBlocks(size));
        } catch (const std::bad_alloc&) {
            mark.Release();
            return false;
        }
        SaveSnapshot(mark.rest.data());
        mark.set = true;
        return true;
    }
    // With neither out nor in set, this walk only counts the bytes that rest needs.
    OutsidePages outside(pages);
    Serialize(outside);
    try {
        mark.rest.resize(outside.size);
    } catch (const std::bad_alloc&) {
        mark.Release();
        return false;
    }
    if (!pages->Set(mark)) return false;
    outside.out = mark.rest.data();
    outside.size = 0;
    Serialize(outside);
    return mark.Holds();
}

bool Machine::LoadMark(StateMark& mark) {
    if (!mark.Holds()) return false;
    StatePages* pages = Pages();
    if (!pages) {
        const uint32_t size = SnapshotSize();
        return !mark.pages && mark.rest.size() == WholeBlocks(size) && LoadSnapshot(mark.rest.data(), size);
    }
    if (mark.pages != pages) return false;
    // Pages first, then the pieces outside them; StateRestored comes last because it derives its
    // data from the restored state.
    pages->Restore(mark);
    OutsidePages outside(pages);
    outside.in = mark.rest.data();
    Serialize(outside);
    StateRestored();
    return true;
}

bool Machine::MarkDifference(StateMark& mark, std::vector<uint8_t>& difference) {
    difference.clear();
    if (!mark.Holds()) return false;
    StatePages* pages = Pages();
    if (pages) return mark.pages == pages && pages->Difference(mark, difference);
    const uint32_t size = SnapshotSize();
    if (mark.pages || mark.rest.size() != WholeBlocks(size)) return false;
    try {
        mark.scratch.resize(mark.rest.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    SaveSnapshot(mark.scratch.data());
    return BlockDifference(mark.rest.data(), mark.scratch.data(), mark.rest.size(), difference);
}

bool Machine::ApplyDifference(const std::vector<uint8_t>& difference) {
    StatePages* pages = Pages();
    if (!pages) {
        const uint32_t size = SnapshotSize();
        if (size == 0) return false;
        // The difference is applied to a copy, so a refused one never reaches the machine.
        std::vector<uint8_t> state(WholeBlocks(size));
        SaveSnapshot(state.data());
        return ApplyBlockDifference(state.data(), state.size(), difference) &&
               LoadSnapshot(state.data(), size);
    }
    OutsidePages outside(pages);
    Serialize(outside);
    const uint8_t* rest = nullptr;
    size_t restSize = 0;
    // A difference begins with the byte count of the pieces outside the pages. It is compared with
    // this machine's count before Apply is called, and the length test keeps that read inside the
    // block.
    if (difference.size() < 4 || GetHost32(difference.data()) != outside.size ||
        !pages->Apply(difference, rest, restSize))
        return false;
    outside.in = rest;
    outside.size = 0;
    Serialize(outside);
    StateRestored();
    return true;
}

Machine::Machine() = default;
Machine::~Machine() = default;

void Machine::SaveSnapshotHashed(uint8_t* out, StateHasher& hasher) const {
    SaveSnapshot(out);
    hasher.Update(out, SnapshotSize());
}

// Null equals nothing, not even another null. For "ab" and "abc" the third step compares 0 with c
// and stops, so neither string is read past its end.
bool NamesEqual(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The table keeps the pointers, not copies, so both strings must outlive it. Names are not checked
// for duplicates; CreateMachine finds the one registered first.
bool RegisterMachineDriver(const char* shortName, const char* description, MachineFactory factory) {
    for (MachineDriver& entry : MachineDriverTable) {
        if (entry.marker == MACHINE_DRIVER_IN_USE) continue;
        entry.shortName = shortName;
        entry.description = description;
        entry.factory = factory;
        entry.marker = MACHINE_DRIVER_IN_USE;
        return true;
    }
    return false;
}

Machine* CreateMachine(const char* name) {
    for (const MachineDriver& entry : MachineDriverTable) {
        // Entries fill from the front, so the first without a name ends the search.
        if (!entry.shortName) break;
        if (NamesEqual(entry.shortName, name)) return entry.factory ? entry.factory() : nullptr;
    }
    return nullptr;
}
