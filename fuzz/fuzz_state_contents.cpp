// Arbitrary bytes as the contents of a save state, loaded into the real board through a state
// file and run for a few frames: hostile register, processor, timer, bank and sound values,
// drawing records in texture memory and code in RAM never make the board read or write
// outside its memory, nor pass a frame's bounds.
#include <algorithm>

#include "core/state_file.h"
#include "core/zip_writer.h"
#include "fuzz_board.h"

namespace {

// The bytes go to the chunks in this order, each taking up to its size: the small register
// chunks first, so short inputs reach them.
const char* const CHUNK_ORDER[] = {"SE3208",  "BANK",    "TIMCNT", "VIDEOREGS", "SOUNDREGS",
                                   "SYSREGS", "TEXTURE", "RAM",    "FRAMEBUF",  "BACKRAM"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzBoard& f = fuzz::Board();
    f.Restore();
    std::filesystem::create_directory(STATES_FOLDER);
    {
        ZipWriter writer;
        writer.Begin("STATES/fzboard0.sta");
        // Chunks past the input get empty entries, which change nothing (minizip takes no
        // archive without entries for one).
        size_t used = 0;
        for (const char* name : CHUNK_ORDER) {
            for (const StateChunk& chunk : f.host.states.chunks) {
                if (chunk.name != name) continue;
                const uint32_t take = static_cast<uint32_t>(std::min<size_t>(size - used, chunk.size));
                writer.AddEntry(name, data + used, take);
                used += take;
            }
        }
        if (!writer.Commit()) abort();
    }
    if (f.host.states.Load(0) != StateLoadResult::Loaded) abort();
    for (int frame = 0; frame < 2; ++frame) f.Frame();
    return 0;
}
