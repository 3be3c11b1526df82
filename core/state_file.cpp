#include "core/state_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/zip_reader.h"
#include "core/zip_writer.h"
#include "host/platform/directories.h"

// Save-state file "STATES/<romset><slot>.sta": a zip archive with one entry per registered
// chunk, in registration order, named after the chunk and holding exactly its size in bytes,
// each deflated at the default level with zeroed date, time and attributes, no extra fields
// and no comments. Loading matches entries by name without regard to case or order.

namespace {

constexpr const char* STATES_FOLDER = "STATES";

}  // namespace

bool StateFilePath(const std::string& romSetShortName, int slot, char (&path)[256]) {
    if (slot < 0 || slot > 9) return false;
    int length =
        std::snprintf(path, sizeof path, "%s/%s%d.sta", STATES_FOLDER, romSetShortName.c_str(), slot);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

void StateFile::Begin(const char* name) {
    chunks.clear();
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

bool StateFile::Save(int slot) {
    char path[256];
    if (!StateFilePath(romSetShortName, slot, path)) return false;
    CreateDirectory(STATES_FOLDER);
    ZipWriter writer;
    if (!writer.Begin(path)) return false;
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
    return writer.Commit();
}

void StateFile::Load(int slot) {
    char path[256];
    if (!StateFilePath(romSetShortName, slot, path)) return;
    CreateDirectory(STATES_FOLDER);
    ZipReader reader;
    if (!reader.Open(path)) return;
    std::vector<uint8_t> buffer;
    for (const StateChunk& chunk : chunks) {
        if (chunk.kind != ChunkMemory && chunk.kind != ChunkCallback) continue;
        int index = reader.FindEntryByName(chunk.name.c_str());
        if (index < 0) continue;
        if (chunk.kind == ChunkMemory) {
            if (chunk.data) reader.ReadEntry(index, chunk.data, chunk.size);
            continue;
        }
        // A shorter entry replaces only its own length: the rest of the buffer starts as the
        // chunk's present state, so the owner sees the bytes it already had there.
        buffer.assign(chunk.size, 0);
        if (chunk.saveCallback) chunk.saveCallback(chunk.data, buffer.data(), chunk.size);
        reader.ReadEntry(index, buffer.data(), chunk.size);
        if (chunk.loadCallback) chunk.loadCallback(chunk.data, buffer.data(), chunk.size);
    }
}

void StateFile::Release() {
    chunks.clear();
    chunks.shrink_to_fit();
}
