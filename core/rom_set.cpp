/*
 * Builds the steps of load recipes and keeps the table through which romsets are found by name.
 * Each Make function sets the operands its kind uses and leaves the rest at their defaults. The
 * table fills from the front and nothing here removes an entry, so the first null name marks its
 * end.
 */
#include "core/rom_set.h"

#include "core/machine.h"

// Static storage starts zeroed, so every name is null before the first registration.
RomSetTableEntry RomSetTable[ROM_SET_TABLE_SIZE];

RomFile RomFile::MakeRegion(uint32_t index, uint32_t size) {
    RomFile f;
    f.kind = RomFileKind::Region;
    f.index = index;
    f.size = size;
    return f;
}

RomFile RomFile::MakeFile(const char* name, uint32_t offset, uint32_t size, uint32_t crc, uint8_t width,
                          uint8_t gap) {
    RomFile f;
    f.kind = RomFileKind::File;
    f.name = name;
    f.offset = offset;
    f.size = size;
    f.crc = crc;
    f.width = width;
    f.gap = gap;
    return f;
}

RomFile RomFile::MakeFill(uint32_t offset, uint32_t length, uint32_t byte) {
    RomFile f;
    f.kind = RomFileKind::Fill;
    f.offset = offset;
    f.size = length;
    f.value = byte;
    return f;
}

RomFile RomFile::MakeCopy(uint32_t source, uint32_t dest, uint32_t length) {
    RomFile f;
    f.kind = RomFileKind::Copy;
    f.source = source;
    f.destination = dest;
    f.size = length;
    return f;
}

RomFile RomFile::MakeValue(uint32_t index, uint32_t value) {
    RomFile f;
    f.kind = RomFileKind::Value;
    f.index = index;
    f.value = value;
    return f;
}

RomFile RomFile::MakeCall(RomCallFunction function) {
    RomFile f;
    f.kind = RomFileKind::Call;
    f.call = function;
    return f;
}

// Only the pointers are stored, so name and set must outlive the table. Duplicates are not
// refused; FindRomSet returns the one registered first.
bool RegisterRomSet(const char* shortName, const RomSet* romSet) {
    for (RomSetTableEntry& entry : RomSetTable) {
        if (entry.name) continue;
        entry.name = shortName;
        entry.romSet = romSet;
        return true;
    }
    return false;
}

const RomSet* FindRomSet(const char* name) {
    for (const RomSetTableEntry& entry : RomSetTable) {
        if (!entry.name) break;
        if (NamesEqual(entry.name, name)) return entry.romSet;
    }
    return nullptr;
}
