#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/state_pages.h"
#include "core/state_visitor.h"

// Save states: a zip archive "STATES/<romset><slot>.sta" holding one deflated entry per
// registered chunk, in registration order, named after the chunk.
constexpr const char* STATES_FOLDER = "STATES";

enum StateChunkKind : uint8_t {
    ChunkMemory = 0,
    ChunkCallback = 1,
};

// What loading a slot came to: loaded, no file (nothing changed), or a file that cannot be
// used, damaged or not an archive (nothing changed; its console line is out); or not loaded
// at all by a session recording a movie, which only loads the states saved meanwhile.
enum class StateLoadResult { Loaded, Empty, Unreadable, NotInMovie };

using StateChunkCallback = void (*)(void* owner, uint8_t* buffer, uint32_t size);
using StateLoadedCallback = void (*)(void* owner);

struct StateChunk {
    uint8_t kind = ChunkMemory;
    std::string name;
    void* data = nullptr;  // ChunkMemory: the block; ChunkCallback: the owner
    uint32_t size = 0;
    StateChunkCallback loadCallback = nullptr;
    StateChunkCallback saveCallback = nullptr;
};

// The path of a slot's file (slot 0..9); false for another slot or a name too long.
bool StateFilePath(const std::string& romSetShortName, int slot, char (&path)[256]);

class StateFile {
public:
    std::vector<StateChunk> chunks;
    std::string romSetShortName;
    Console* console = &StandardErrorConsole();  // where a file that cannot be used is reported
    bool unnamedFiles = true;  // false: Save takes the named route of ReplacementFile (for tests of it)
    // The machine's pages, when it tracks them: a load writes the memory chunks through them
    // (StatePages::Load). Begin forgets them.
    StatePages* pages = nullptr;

    void Begin(const char* romSetShortName);
    void AddChunk(uint8_t kind, const char* name, void* data, uint32_t size, StateChunkCallback loadCallback,
                  StateChunkCallback saveCallback);
    void AddMemoryChunk(const char* name, void* data, uint32_t size);
    void AddCallbackChunk(const char* name, void* owner, uint32_t size, StateChunkCallback loadCallback,
                          StateChunkCallback saveCallback);
    // Called, in the order added, after every Load that changed the chunks: the owner derives
    // again what its chunks leave out.
    void AddLoadedCallback(void* owner, StateLoadedCallback loaded);
    // Slot 0..9. Save returns false when nothing was written (the previous file is kept, and
    // a console line says why). Load reads and checks every entry it uses before any chunk
    // changes; a chunk without an entry in the file keeps what it holds.
    bool Save(int slot);
    StateLoadResult Load(int slot);
    // The same with a file of any name (its folder made first).
    bool SaveTo(const char* path);
    StateLoadResult LoadFrom(const char* path);
    void Release();

private:
    struct Loaded {
        void* owner;
        StateLoadedCallback callback;
    };
    std::vector<Loaded> loadedCallbacks;
};

// Registers the pieces of a walk that name an entry as memory chunks of the file, in walk
// order, each read and written where it lies: `walk(StateChunks(file))`.
class StateChunks : public StateVisitor {
public:
    explicit StateChunks(StateFile& states) : file(states) {}
    void Piece(const char* entry, void* data, uint32_t size, Check) override {
        if (entry) file.AddMemoryChunk(entry, data, size);
    }

private:
    StateFile& file;
};
