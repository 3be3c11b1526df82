#include "core/nvram.h"

#include <cstdio>

#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "host/platform/directories.h"

namespace {

constexpr const char* NVRAM_FOLDER = "NVDATA";
constexpr const char* NVRAM_ENTRY = "SRAM";

bool NvramPath(const char* romSetShortName, char (&path)[256]) {
    if (!romSetShortName) return false;
    int length = std::snprintf(path, sizeof path, "%s/%s.DAT", NVRAM_FOLDER, romSetShortName);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

}  // namespace

void ReadNvram(const char* romSetShortName, uint8_t* sram, uint32_t size) {
    char path[256];
    if (!sram || !NvramPath(romSetShortName, path)) return;
    ZipReader reader;
    if (!reader.Open(path)) return;
    int index = reader.FindEntryByName(NVRAM_ENTRY);
    if (index >= 0) reader.ReadEntry(index, sram, size);
}

bool WriteNvram(const char* romSetShortName, const uint8_t* sram, uint32_t size) {
    char path[256];
    if (!sram || !NvramPath(romSetShortName, path)) return false;
    CreateDirectory(NVRAM_FOLDER);  // made at program start; again here in case it went away
    ZipWriter writer;
    if (!writer.Begin(path)) return false;
    writer.AddEntry(NVRAM_ENTRY, sram, size);
    return writer.Commit();
}
