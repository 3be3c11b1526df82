#include "core/state_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "platform/directories.h"

// Save-state file "STATES/<romset><slot>.sta": a zip archive with one entry per registered
// chunk, in registration order, named after the chunk and holding exactly its size in bytes,
// each deflated at the default level with zeroed date, time and attributes, no extra fields
// and no comments. Loading matches entries by name without regard to case or order.

namespace {

// An entry may be longer than its chunk (the rest is read only to check it), but one longer
// than twice its chunk and 64 KB is no state of this machine, and reading it would only
// cost time.
uint64_t LongestEntry(uint32_t chunkSize) { return std::max<uint64_t>(2ull * chunkSize, 65536); }

}  // namespace

bool StateFilePath(const std::string& romSetShortName, int slot, char (&path)[256]) {
    if (slot < 0 || slot > 9) return false;
    int length =
        std::snprintf(path, sizeof path, "%s/%s%d.sta", STATES_FOLDER, romSetShortName.c_str(), slot);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

void StateFile::Begin(const char* name) {
    chunks.clear();
    loadedCallbacks.clear();
    pages = nullptr;
    romSetShortName = name ? name : "";
}

void StateFile::AddChunk(uint8_t kind, const char* name, void* data, uint32_t size,
                         StateChunkCallback loadCallback, StateChunkCallback saveCallback) {
    StateChunk chunk;
    chunk.kind = kind;
    chunk.name = name ? name : "";
    chunk.data = data;
    chunk.size = size;
    chunk.loadCallback = loadCallback;
    chunk.saveCallback = saveCallback;
    chunks.push_back(chunk);
}

void StateFile::AddMemoryChunk(const char* name, void* data, uint32_t size) {
    AddChunk(ChunkMemory, name, data, size, nullptr, nullptr);
}

void StateFile::AddCallbackChunk(const char* name, void* owner, uint32_t size,
                                 StateChunkCallback loadCallback, StateChunkCallback saveCallback) {
    AddChunk(ChunkCallback, name, owner, size, loadCallback, saveCallback);
}

void StateFile::AddLoadedCallback(void* owner, StateLoadedCallback loaded) {
    if (loaded) loadedCallbacks.push_back({owner, loaded});
}

bool StateFile::Save(int slot) {
    char path[256];
    return StateFilePath(romSetShortName, slot, path) && SaveTo(path);
}

bool StateFile::SaveTo(const char* path) {
    CreateDirectory(STATES_FOLDER);
    ZipWriter writer(unnamedFiles);
    writer.Begin(path);  // a failure here fails the commit, which reports it
    std::vector<uint8_t> buffer;
    for (const StateChunk& chunk : chunks) {
        if (chunk.kind == ChunkMemory) {
            if (!chunk.data && chunk.size) continue;
            writer.AddEntry(chunk.name.c_str(), chunk.data, chunk.size);
        } else if (chunk.kind == ChunkCallback) {
            buffer.assign(chunk.size, 0);
            if (chunk.saveCallback) chunk.saveCallback(chunk.data, buffer.data(), chunk.size);
            writer.AddEntry(chunk.name.c_str(), buffer.data(), chunk.size);
        }
    }
    if (writer.Commit()) return true;
    console->ReportWriteFailure(path, writer.Failure().c_str());
    return false;
}

StateLoadResult StateFile::Load(int slot) {
    char path[256];
    return StateFilePath(romSetShortName, slot, path) ? LoadFrom(path) : StateLoadResult::Empty;
}

StateLoadResult StateFile::LoadFrom(const char* path) {
    CreateDirectory(STATES_FOLDER);
    ZipReader reader;
    if (!reader.Open(path)) {
        if (reader.Missing()) return StateLoadResult::Empty;
        console->ReportReadFailure(path, reader.Problem().c_str());
        return StateLoadResult::Unreadable;
    }
    // Every entry that a chunk takes is read whole and checked before any chunk changes, so a
    // damaged file leaves the machine exactly as it was.
    struct Staged {
        const StateChunk* chunk;
        std::vector<uint8_t> bytes;  // at most the chunk's size; a shorter entry fills only its length
    };
    std::vector<Staged> staged;
    for (const StateChunk& chunk : chunks) {
        if (chunk.kind != ChunkMemory && chunk.kind != ChunkCallback) continue;
        if (chunk.kind == ChunkMemory && !chunk.data) continue;
        const int index = reader.FindEntryByName(chunk.name.c_str());
        ZipEntryInfo info;
        if (index < 0 || !reader.GetEntryInfo(index, info)) continue;
        std::string problem;
        if (info.uncompressedSize > LongestEntry(chunk.size)) {
            problem = "entry " + chunk.name + " is larger than any state";
        } else {
            std::vector<uint8_t> bytes(std::min(info.uncompressedSize, chunk.size));
            const ZipEntryRead read =
                reader.ReadEntryChecked(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (read.intact && read.bytes == bytes.size())
                staged.push_back({&chunk, std::move(bytes)});
            else
                problem = "entry " + chunk.name + " is damaged";
        }
        if (!problem.empty()) {
            console->ReportReadFailure(path, problem.c_str());
            return StateLoadResult::Unreadable;
        }
    }
    std::vector<uint8_t> buffer;
    for (const Staged& entry : staged) {
        const StateChunk& chunk = *entry.chunk;
        if (chunk.kind == ChunkMemory) {
            if (entry.bytes.empty()) continue;
            if (pages)
                pages->Load(static_cast<uint8_t*>(chunk.data), entry.bytes.data(), entry.bytes.size());
            else
                std::memcpy(chunk.data, entry.bytes.data(), entry.bytes.size());
            continue;
        }
        // A shorter entry replaces only its own length: the rest of the buffer starts as the
        // chunk's present state, so the owner sees the bytes it already had there.
        buffer.assign(chunk.size, 0);
        if (chunk.saveCallback) chunk.saveCallback(chunk.data, buffer.data(), chunk.size);
        if (!entry.bytes.empty()) std::memcpy(buffer.data(), entry.bytes.data(), entry.bytes.size());
        if (chunk.loadCallback) chunk.loadCallback(chunk.data, buffer.data(), chunk.size);
    }
    for (const Loaded& loaded : loadedCallbacks) loaded.callback(loaded.owner);
    return StateLoadResult::Loaded;
}

void StateFile::Release() {
    chunks.clear();
    chunks.shrink_to_fit();
    loadedCallbacks.clear();
    pages = nullptr;
}
