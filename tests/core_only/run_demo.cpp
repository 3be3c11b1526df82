// A program on the emulation core alone (it links with nothing else, so it cannot build if
// the core needs Qt or SDL): 60 frames of the demo BIOS through a session with a front end
// that has nothing, then the demo's own counters read back from main RAM.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/board_romsets.h"
#include "core/state_file.h"
#include "session/frontend.h"
#include "session/session.h"
#include "tests/session_probe.h"

namespace {

// Fixed main-RAM words of the demo (demo/README.md).
constexpr uint32_t DEMO_MAGIC = 0x4F4D4456;  // "VDMO" once the start-up is done
constexpr size_t V_MAGIC = 0x00, V_FRAMES = 0x04, V_VBLANKS = 0x08;
constexpr int FRAMES = 60;

uint32_t Word(const uint8_t* ram, size_t offset) {
    uint32_t value;
    std::memcpy(&value, ram + offset, 4);
    return value;
}

const uint8_t* MainRam(const StateFile& states) {
    for (const StateChunk& chunk : states.chunks)
        if (chunk.name == "RAM" && chunk.kind == ChunkMemory && chunk.size >= 16)
            return static_cast<const uint8_t*>(chunk.data);
    return nullptr;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path roms = VELKOR_DEMO_ROMS;
    if (!fs::is_regular_file(roms / "velkorbios" / "mx27l1000.u14")) {
        std::fprintf(stderr, "the demo BIOS is not built under %s\n", roms.c_str());
        return 1;
    }
    char name[] = "/tmp/velkor_core_only_XXXXXX";
    if (!mkdtemp(name)) return 1;
    const fs::path previous = fs::current_path();
    fs::current_path(name);
    fs::create_directory("NVDATA");

    StartupRegistrations();
    Frontend frontend;
    int status = 1;
    {
        Session session(frontend);
        RunOptions options;
        options.romSet = "velkorbios";
        options.romDir = roms.string();
        options.unthrottled = true;
        options.frames = FRAMES;
        if (session.Start(options)) session.Run();
        const uint8_t* ram = MainRam(SessionProbe(session).stateFile);
        if (session.ExitCode() != 0 || session.FramesRun() != FRAMES || !ram) {
            std::fprintf(stderr, "the demo did not run: status %d, %lld frames\n", session.ExitCode(),
                         static_cast<long long>(session.FramesRun()));
        } else {
            const uint32_t magic = Word(ram, V_MAGIC), frames = Word(ram, V_FRAMES),
                           vblanks = Word(ram, V_VBLANKS);
            std::printf("demo after %d frames: magic %08X, %u frames built, %u frame interrupts\n", FRAMES,
                        magic, frames, vblanks);
            // One end-of-frame interrupt per emulated frame; the main loop builds a list for each
            // one after its start-up.
            if (magic == DEMO_MAGIC && vblanks >= FRAMES - 1 && vblanks <= FRAMES && frames >= FRAMES - 2 &&
                frames <= vblanks)
                status = 0;
        }
    }
    fs::current_path(previous);
    fs::remove_all(name);
    return status;
}
