#include "core/machine.h"

#include <cctype>

#include "core/rom_loader.h"
#include "core/state_hash.h"
#include "core/state_visitor.h"

MachineDriver MachineDriverTable[MACHINE_DRIVER_TABLE_SIZE];

// Every piece of Serialize where it lies, nothing copied: the hash of the snapshot's pieces.
uint64_t Machine::StateHash() const {
    struct Hashing : StateVisitor {
        StateHasher hasher;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            hasher.Update(static_cast<const uint8_t*>(data), size);
        }
    } hashing;
    const_cast<Machine*>(this)->Serialize(hashing);
    return hashing.hasher.Digest();
}

Machine::Machine() = default;
Machine::~Machine() = default;

void Machine::SaveSnapshotHashed(uint8_t* out, StateHasher& hasher) const {
    SaveSnapshot(out);
    hasher.Update(out, SnapshotSize());
}

bool NamesEqual(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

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
        if (!entry.shortName) break;
        if (NamesEqual(entry.shortName, name)) return entry.factory ? entry.factory() : nullptr;
    }
    return nullptr;
}
