#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/zip_reader.h"

struct RomSet;

// Turns a romset's files list into filled memory regions. The ROM files are looked for in the
// folders the front end hands over (the session: ROMS, Dir1..Dir9 of Emulator.ini and
// --rom-dir, see session/rom_folders.h; the libretro core: the content's folder and the
// system folders), in their order, each as the archive "<dir>/<romset>.zip" or the folder
// "<dir>/<romset>/", then all of them again under the parent romset. An empty folder name is
// passed over.
class RomLoader {
public:
    // A region's bytes belong to the loader (and so to the machine that owns the loader).
    struct RegionEntry {
        std::unique_ptr<uint8_t[]> block;
        uint32_t size = 0;
    };
    static constexpr int REGION_COUNT = 32;
    static constexpr int VALUE_COUNT = 32;
    // Zeroed bytes after every region, for a machine that maps regions straight into its
    // address space: a multi-byte access at a region's last byte stays inside.
    static constexpr uint32_t REGION_SLACK = 16;

    RegionEntry regions[REGION_COUNT];
    uint32_t values[VALUE_COUNT] = {};
    std::vector<std::string> folders;  // searched in this order

    // The lines of missing files and of files that cannot be used go to `console`.
    explicit RomLoader(std::vector<std::string> folders = {}, Console& console = StandardErrorConsole());
    // True when every File entry was found. Every missing file is reported on the console.
    bool LoadRomSet(const char* shortName);
    // Whether a folder searched holds the romset's own archive or folder (not its parent's).
    bool HasRomSet(const char* shortName) const;
    // What a load of the romset would find, without loading it: every file, with the CRC-32
    // of the table (Ready); a file not found (FilesMissing); or every file found but one whose
    // data has another CRC-32 (BadCrc: it still loads, the data is never compared).
    enum class RomSetState { Ready, FilesMissing, BadCrc };
    RomSetState CheckRomSet(const char* shortName);
    // The folders searched, in order, without the empty ones.
    std::vector<std::string> SearchedFolders() const;
    // True when the file was read into destination (size bytes).
    bool FindRomFile(const RomSet* romSet, const char* name, uint32_t crc, uint32_t size,
                     uint8_t* destination);
    // Region i made anew: size bytes and REGION_SLACK more, zeroed; null, with a size of 0,
    // when it cannot be had or i is not a region index.
    uint8_t* AddRegion(int i, uint32_t size);
    uint8_t* RegionBase(int i) const {
        return (i >= 0 && i < REGION_COUNT) ? regions[i].block.get() : nullptr;
    }
    uint32_t RegionSize(int i) const { return (i >= 0 && i < REGION_COUNT) ? regions[i].size : 0; }

    // Where the files of the load came from, in the order read: an archive's path, or a plain
    // file's (a debugger looks beside them for the program's symbols).
    std::vector<std::string> filesRead;

private:
    bool FindRomFileIn(const RomSet* romSet, const char* name, uint32_t crc, uint32_t size,
                       uint8_t* destination, int depth);
    // The archive at path, opened (its directory read) once per load; null when it cannot be.
    ZipReader* OpenArchive(const std::string& path);

    Console& console;
    // The archives LoadRomSet looked into, by path (null: none usable there).
    std::map<std::string, std::unique_ptr<ZipReader>> archives;
};

// The path as it exists on disk when each of its components ("/" or "\" separated) is matched
// without regard to ASCII case (an exact match wins); empty when some component is not found.
std::string FindPathIgnoringCase(const std::string& path);
