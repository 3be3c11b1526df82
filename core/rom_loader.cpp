/*
 * Runs a romset's load recipe step by step to fill memory regions, and finds the files the recipe
 * names. A Region step selects the region that later steps work on, so their order matters. A File
 * step searches each folder's archive and then its plain folder, and starts over under the parent
 * set when nothing fits; the data passes through a temporary buffer before it is spread over the
 * region. Opened archives stay in a cache shared by these searches, which LoadRomSet and
 * CheckRomSet empty when they finish.
 */
#include "core/rom_loader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "core/zip_reader.h"
#include "platform/regular_file.h"

namespace {

// A romset's parents are searched after it; a table whose parents form a loop must not recurse
// for ever, and no real chain is longer than the registry.
constexpr int MAX_PARENT_DEPTH = ROM_SET_TABLE_SIZE;

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Copies `length` bytes at `source` to `offset` of a region, in groups of `width` bytes with
// `gap` bytes skipped after each group. Bytes that would land past the region are dropped.
void CopyInGroups(uint8_t* region, uint64_t regionSize, uint64_t offset, const uint8_t* source,
                  uint32_t length, uint32_t width, uint32_t gap) {
    // Kept in 64 bits so that a large offset plus gaps cannot wrap back into the region. With
    // width 2 and gap 2, four bytes at offset 0 land at 0, 1, 4 and 5. The width must not be 0,
    // since `done` would then stand still; LoadRomSet rejects such entries.
    uint64_t destination = offset;
    for (uint32_t done = 0; done < length && destination < regionSize;) {
        uint32_t group = std::min<uint32_t>(width, length - done);
        uint64_t room = regionSize - destination;
        std::memcpy(region + destination, source + done,
                    static_cast<size_t>(std::min<uint64_t>(group, room)));
        done += group;
        destination += static_cast<uint64_t>(group) + gap;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder adds no slash, which would turn a relative path into an absolute one.
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// Resolves parts[i..] under `found`: the component as written first, then the names that differ
// from it only in case, in sorted order, going back when a later component is not found under
// a choice (two folders may differ only in case here, which the original platform never had).
std::string ResolveParts(const std::string& found, const std::vector<std::string>& parts, size_t i) {
    if (i == parts.size()) return found;
    const std::string& part = parts[i];
    std::string exact = JoinPath(found, part);
    bool exactExists = Exists(exact);
    // A directory listing leaves out "." and "..", so these two are followed as written and have
    // no other spelling to try.
    if (exactExists || part == "." || part == "..") {
        std::string resolved = ResolveParts(exact, parts, i + 1);
        if (!resolved.empty() || part == "." || part == "..") return resolved;
    }
    std::vector<std::string> matches;
    std::error_code error;
    // An empty `found` means the current directory. A folder that cannot be listed sets `error`,
    // which ends the loop and counts as no match.
    for (std::filesystem::directory_iterator it(found.empty() ? "." : found, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name != part && NamesEqual(name.c_str(), part.c_str())) matches.push_back(name);
    }
    // Listing order is unspecified; sorting makes the same name win on every run.
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches) {
        std::string resolved = ResolveParts(JoinPath(found, name), parts, i + 1);
        if (!resolved.empty()) return resolved;
    }
    return {};
}

}  // namespace

std::string FindPathIgnoringCase(const std::string& path) {
    if (path.empty()) return {};
    std::string root;
    if (path[0] == '/' || path[0] == '\\') root.push_back('/');
    std::vector<std::string> parts;
    // Empty components are dropped: "/Roms//a.zip" gives the root "/" and the parts "Roms" and
    // "a.zip". At the end of the path `start` becomes size + 1, which ends the loop.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) return root;
    return ResolveParts(root, parts, 0);
}

// Only a reference to the console is kept, so it must outlive the loader.
RomLoader::RomLoader(std::vector<std::string> searched, Console& lines)
    : folders(std::move(searched)), console(lines) {}

uint8_t* RomLoader::AddRegion(int i, uint32_t size) {
    if (i < 0 || i >= REGION_COUNT) return nullptr;
    // Cleared, so that whatever no file fills reads the same on every run.
    RegionEntry& region = regions[i];
    // The old block is freed here, so pointers taken from an earlier RegionBase or AddRegion call
    // for this index become invalid. A failed allocation leaves null instead of throwing.
    region.block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + REGION_SLACK]());
    region.size = region.block ? size : 0;
    return region.block.get();
}

bool RomLoader::LoadRomSet(const char* shortName) {
    const RomSet* set = FindRomSet(shortName);
    if (!set) return false;
    // Steps that come before the first Region step act on region 0.
    RegionEntry* current = &regions[0];
    // A missing file does not stop the recipe, so one run reports all of them; the load fails only
    // at the end.
    bool missing = false;
    for (const RomFile& f : set->files) {
        switch (f.kind) {
        case RomFileKind::Region: {
            // Only the low byte counts: 0x101 selects region 1. An index of 32 to 255 is reported
            // and the current region stays as it was.
            uint32_t index = f.index & 0xFF;
            if (index >= REGION_COUNT) {
                console.ConsoleMessage("Invalid ROM region index %u", index);
                break;
            }
            AddRegion(static_cast<int>(index), f.size);
            current = &regions[index];
            break;
        }
        case RomFileKind::File: {
            if (!f.name || f.width == 0) {
                console.ConsoleMessage("Invalid ROM file entry %s", f.name ? f.name : "(no name)");
                break;
            }
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[f.size ? f.size : 1]);
            if (buffer && FindRomFile(set, f.name, f.crc, f.size, buffer.get())) {
                if (current->block)
                    CopyInGroups(current->block.get(), current->size, f.offset, buffer.get(), f.size, f.width,
                                 f.gap);
            } else {
                console.ConsoleMessage("Unable to load. FileName: %s Size: %d CRC: %X", f.name,
                                       static_cast<int>(f.size), f.crc);
                missing = true;
            }
            break;
        }
        case RomFileKind::Fill: {
            uint64_t offset = f.offset;
            // The offset is tested first because the subtraction below is unsigned and would wrap
            // for an offset past the end.
            if (!current->block || offset >= current->size) break;
            uint64_t length = std::min<uint64_t>(f.size, current->size - offset);
            std::memset(current->block.get() + offset, static_cast<int>(f.value & 0xFF),
                        static_cast<size_t>(length));
            break;
        }
        case RomFileKind::Copy: {
            uint64_t source = f.source, destination = f.destination, length = f.size, size = current->size;
            if (!current->block || source >= size || destination >= size) break;
            // Cut to what fits behind both offsets, so neither the reads nor the writes leave the
            // region.
            length = std::min({length, size - source, size - destination});
            // A forward copy, a word at a time, then the remaining bytes: overlapping ranges
            // repeat the source pattern as the recipe expects.
            uint8_t* base = current->block.get();
            // With source 0, destination 4 and length 12, bytes 0-3 go to 4-7, those to 8-11, and
            // those to 12-15: the first word fills the range. A memmove would keep the old bytes
            // instead.
            uint64_t i = 0;
            for (; i + 4 <= length; i += 4) {
                // The word goes through a local because the two ranges may lie less than four
                // bytes apart, and memcpy must not be given overlapping blocks.
                uint8_t word[4];
                std::memcpy(word, base + source + i, 4);
                std::memcpy(base + destination + i, word, 4);
            }
            for (; i < length; ++i) base[destination + i] = base[source + i];
            break;
        }
        case RomFileKind::Value: {
            uint32_t index = f.index & 0xFF;
            if (index >= VALUE_COUNT) {
                console.ConsoleMessage("Invalid ROM value index %u", index);
                break;
            }
            values[index] = f.value;
            break;
        }
        case RomFileKind::Call:
            // The function gets a null base and size 0 when the current region has no block.
            if (f.call) f.call(current->block.get(), current->size);
            break;
        }
    }
    // Closes the archives and forgets the failed ones too, so the next load looks at the disk
    // afresh.
    archives.clear();
    if (missing) {
        console.ConsoleMessage("There are missing files. Load aborted");
        return false;
    }
    return true;
}

// Tests only that the path exists; nothing is opened, so true does not promise that a load will
// succeed.
bool RomLoader::HasRomSet(const char* shortName) const {
    for (const std::string& dir : folders) {
        if (dir.empty()) continue;
        const std::string prefix = dir + "/" + shortName;
        if (!FindPathIgnoringCase(prefix + ".zip").empty() || !FindPathIgnoringCase(prefix).empty())
            return true;
    }
    return false;
}

// Reads each file just as a load would, but into a buffer that is thrown away, so regions and
// values stay untouched.
RomLoader::RomSetState RomLoader::CheckRomSet(const char* shortName) {
    const RomSet* set = FindRomSet(shortName);
    if (!set) return RomSetState::FilesMissing;
    RomSetState state = RomSetState::Ready;
    for (const RomFile& f : set->files) {
        if (f.kind != RomFileKind::File || !f.name) continue;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[f.size ? f.size : 1]);
        if (!buffer || !FindRomFile(set, f.name, f.crc, f.size, buffer.get())) {
            state = RomSetState::FilesMissing;
            break;
        }
        // FindRomFile also accepts a file by name and size, so its data can differ from the table.
        // The loop goes on after a mismatch because a later missing file outranks it.
        if (crc32(0, buffer.get(), f.size) != f.crc) state = RomSetState::BadCrc;
    }
    archives.clear();
    return state;
}

std::vector<std::string> RomLoader::SearchedFolders() const {
    std::vector<std::string> list;
    for (const std::string& dir : folders)
        if (!dir.empty()) list.push_back(dir);
    return list;
}

ZipReader* RomLoader::OpenArchive(const std::string& path) {
    auto found = archives.find(path);
    // A stored null is an answer too: a path that failed before is neither opened nor reported
    // again.
    if (found != archives.end()) return found->second.get();
    auto zip = std::make_unique<ZipReader>();
    if (!zip->Open(path.c_str())) {
        // Something there that is no archive counts as absent; it is worth a line, once.
        if (!zip->Missing()) console.ReportReadFailure(path.c_str(), zip->Problem().c_str());
        zip.reset();
    }
    // The map owns the reader, so the returned pointer is good only until `archives` is cleared.
    return (archives[path] = std::move(zip)).get();
}

bool RomLoader::FindRomFile(const RomSet* romSet, const char* name, uint32_t crc, uint32_t size,
                            uint8_t* destination) {
    return FindRomFileIn(romSet, name, crc, size, destination, 0);
}

bool RomLoader::FindRomFileIn(const RomSet* romSet, const char* name, uint32_t crc, uint32_t size,
                              uint8_t* destination, int depth) {
    // A null destination is accepted only for a file of size 0, where nothing is written.
    if (!romSet || !romSet->shortName || !name || (!destination && size)) return false;
    for (const std::string& dir : folders) {
        if (dir.empty()) continue;
        std::string prefix = dir + "/" + romSet->shortName;

        // Archive: one candidate, by CRC-32 first, else by name; it must have the right size.
        std::string archive = FindPathIgnoringCase(prefix + ".zip");
        if (ZipReader* zip = archive.empty() ? nullptr : OpenArchive(archive)) {
            // Going by CRC-32 first finds an entry that was renamed inside the archive.
            int index = zip->FindEntryByCrc(crc);
            if (index < 0) index = zip->FindEntryByName(name);
            ZipEntryInfo info;
            // A wrong size or a failed read is not final: the search goes on with the plain file,
            // then the next folder.
            if (index >= 0 && zip->GetEntryInfo(index, info) && info.uncompressedSize == size &&
                (size == 0 || zip->ReadEntry(index, destination, size) == size)) {
                // Added once per file read, so an archive that supplies four files is listed four
                // times.
                filesRead.push_back(archive);
                return true;
            }
        }

        // Plain file: accepted on its size alone; a short one fails the search at once.
        std::string plain = FindPathIgnoringCase(prefix + "/" + name);
        if (!plain.empty()) {
            OpenResult result;
            if (FILE* file = OpenRegularStream(plain.c_str(), result)) {
                // At most `size` bytes are read, so a longer file is accepted by its beginning.
                size_t got = size ? std::fread(destination, 1, size, file) : 0;
                std::fclose(file);
                if (got == size) filesRead.push_back(plain);
                return got == size;
            }
            if (result != OpenResult::Missing)
                console.ReportReadFailure(plain.c_str(), OpenFailureReason(result));
        }
    }
    // The parent is tried only after every folder has failed for this set, under the same file
    // name, CRC and size. The depth limit ends a loop of parents with a plain false.
    if (romSet->parentName && depth < MAX_PARENT_DEPTH) {
        const RomSet* parent = FindRomSet(romSet->parentName);
        if (!parent) return false;
        return FindRomFileIn(parent, name, crc, size, destination, depth + 1);
    }
    return false;
}
