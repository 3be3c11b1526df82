/*
 * Keeps battery-backed memory between runs, one zip archive per romset. Reading goes through a
 * temporary buffer and touches the caller's memory only after the entry proves intact. An archive
 * that exists but cannot be used is renamed first, so that a later write under the same name does
 * not replace it. Writing builds a new archive and depends on the commit for its result.
 */
#include "core/nvram.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "platform/directories.h"

namespace {

constexpr const char* NVRAM_ENTRY = "SRAM";
constexpr const char* ASIDE_SUFFIX = ".unreadable";
constexpr int ASIDE_NAMES = 1000;

bool NvramPath(const char* romSetShortName, char (&path)[256]) {
    if (!romSetShortName) return false;
    int length = std::snprintf(path, sizeof path, "%s/%s.DAT", NVRAM_FOLDER, romSetShortName);
    // snprintf returns the length it needed, so a path of 256 characters or more is refused and no
    // file with a cut-off name is touched.
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

// Moves the file at path to the first free name "<path>.unreadable", "<path>.unreadable.1"...
void KeepAside(const char* path, const char* problem, Console& console) {
    std::string aside;
    for (int n = 0; n < ASIDE_NAMES && aside.empty(); ++n) {
        std::string name = std::string(path) + ASIDE_SUFFIX + (n ? "." + std::to_string(n) : "");
        struct stat info;
        // lstat does not follow links, so a dangling link counts as a taken name. Only ENOENT
        // means free; other errors move on to the next number.
        if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) aside = name;
    }
    if (!aside.empty() && std::rename(path, aside.c_str()) == 0) {
        console.ConsoleMessage("%s is unreadable (%s); kept as %s", path, problem, aside.c_str());
        return;
    }
    console.ConsoleMessage("%s is unreadable (%s) and could not be kept aside: %s", path, problem,
                           aside.empty() ? "no free name" : std::strerror(errno));
}

}  // namespace

void ReadNvramFile(const char* romSetShortName, uint8_t* sram, uint32_t size, Console& console) {
    char path[256];
    if (!sram || !NvramPath(romSetShortName, path)) return;
    ZipReader reader;
    if (!reader.Open(path)) {
        // A missing file is normal, as before the first save, and passes silently.
        if (!reader.Missing()) KeepAside(path, reader.Problem().c_str(), console);
        return;
    }
    const int index = reader.FindEntryByName(NVRAM_ENTRY);
    if (index < 0) {
        KeepAside(path, "no SRAM entry", console);
        return;
    }
    // Read whole and checked first: a damaged entry changes nothing.
    std::vector<uint8_t> bytes(size);
    const ZipEntryRead read = reader.ReadEntryChecked(index, bytes.data(), size);
    reader.Close();
    if (!read.intact) {
        KeepAside(path, "its SRAM entry is damaged", console);
        return;
    }
    // A short entry overwrites only its own bytes: 100 bytes read leave sram from offset 100 on as
    // it was.
    if (read.bytes) std::memcpy(sram, bytes.data(), read.bytes);
}

bool WriteNvramFile(const char* romSetShortName, const uint8_t* sram, uint32_t size, Console& console) {
    char path[256];
    if (!sram || !NvramPath(romSetShortName, path)) return false;
    CreateDirectory(NVRAM_FOLDER);  // made at program start; again here in case it went away
    ZipWriter writer;
    writer.Begin(path);  // a failure here fails the commit, which reports it
    writer.AddEntry(NVRAM_ENTRY, sram, size);
    if (writer.Commit()) return true;
    console.ReportWriteFailure(path, writer.Failure().c_str());
    return false;
}
