// Arbitrary bytes as a turbo file (CFG/<romset>.turbo) for the board's controls: each line is
// used or passed over, the rate stays in its range and the codes in the table's entries; the
// turbo update then presses only the table's bits, and writing the settings back and reading
// them again gives the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board_romsets.h"
#include "core/console.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "fuzz_support.h"
#include "session/input_state.h"
#include "session/turbo.h"

namespace {

// The passed-over lines' console lines would only slow the run down.
class QuietConsole : public Console {
public:
    void ConsoleLine(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    static RomSet set;
    set.shortName = "fz";
    std::filesystem::create_directory("CFG");
    fuzz::WriteBytes("CFG/fz.turbo", data, size);
    InputPortTable table = BoardControls();
    InputState state;
    state.portTable = &table;
    state.romSet = &set;
    QuietConsole quiet;
    if (!ReadTurbo(&state, quiet)) abort();  // the file is there
    const TurboSettings& turbo = state.turbo;
    if (turbo.rate < TurboSettings::RATE_MIN || turbo.rate > TurboSettings::RATE_MAX) abort();
    if (turbo.codes.size() != table.entries.size()) abort();

    // Every key held for a few frames, then none: held turbos press their entries, and change
    // only the entries' bits of the ports.
    uint8_t allowed[8] = {};
    for (const InputPort& entry : table.entries) allowed[entry.port & 7] |= entry.mask;
    for (int frame = 0; frame < 8; ++frame) {
        const uint8_t before = frame % 2 ? 0x00 : 0xFF;
        std::memset(state.keys, frame < 6 ? 0x80 : 0, sizeof state.keys);
        std::memset(state.ports, before, sizeof state.ports);
        ApplyTurbo(state);
        for (int port = 0; port < 8; ++port)
            if ((state.ports[port] ^ before) & ~allowed[port]) abort();
    }

    InputState again;
    again.portTable = &table;
    again.romSet = &set;
    if (!WriteTurbo(&state, quiet) || !ReadTurbo(&again, quiet)) abort();
    if (again.turbo.rate != turbo.rate || again.turbo.codes != turbo.codes) abort();
    return 0;
}
