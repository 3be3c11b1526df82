// Arbitrary bytes as a romset's archive: the search by CRC-32 and by name, and reading the entry,
// must never write past the destination nor crash, whatever the archive claims.
#include <memory>

#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "core/zip_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    static RomSet set;
    static bool registered = false;
    if (!registered) {
        set.shortName = "fzrom";
        RegisterRomSet(set.shortName, &set);
        registered = true;
    }
    std::filesystem::create_directory("ROMS");
    fuzz::WriteBytes("ROMS/fzrom.zip", data, size);

    RomLoader loader({"ROMS"});
    struct Probe {
        const char* name;
        uint32_t crc;
        uint32_t size;
    } probes[] = {
        {"a.bin", 0x12345678, 64}, {"B.BIN", 0xBEFF39A9, 1024}, {"c", 0, 0}, {"dir/d.rom", 0xFFFFFFFF, 1}};
    for (const Probe& p : probes) {
        std::unique_ptr<uint8_t[]> destination(new uint8_t[p.size ? p.size : 1]);
        loader.FindRomFile(&set, p.name, p.crc, p.size, destination.get());
    }

    // The first entries read into a buffer of their declared size, capped, and into a small one
    // (each step to an entry walks the directory from the start, so only a few).
    ZipReader zip;
    if (zip.Open("ROMS/fzrom.zip")) {
        ZipEntryInfo info;
        for (int i = 0; i < 8 && zip.GetEntryInfo(i, info); ++i) {
            uint32_t wanted = info.uncompressedSize > 4096u ? 4096u : info.uncompressedSize;
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[wanted ? wanted : 1]);
            zip.ReadEntry(i, buffer.get(), wanted);
            uint8_t small[3];
            zip.ReadEntry(i, small, sizeof small);
        }
    }
    return 0;
}
