#include "core/state_file.h"

// Chunk registration; the archive reader and writer come with the state file support.
void StateFile::Begin(const char* name) {
    chunks.clear();
    romSetShortName = name ? name : "";
}

void StateFile::AddChunk(uint8_t kind, const char* name, void* data, uint32_t size,
                         StateChunkCallback loadCallback, StateChunkCallback saveCallback) {
    StateChunk chunk;
    chunk.kind = kind;
    chunk.name = name;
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

void StateFile::Save(int) {}
void StateFile::Load(int) {}

void StateFile::Release() {
    chunks.clear();
    chunks.shrink_to_fit();
}
