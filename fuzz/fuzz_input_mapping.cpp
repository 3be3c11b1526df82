// Arbitrary bytes as a mapping file (CFG/<romset>.input) for a port table of any length, the
// first byte giving the length: a file of the right size sets every code, however hostile,
// and the port update and the control names then take them without reading outside the
// input state; writing the mapping back and reading it again gives the same codes.
#include <cstring>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "fuzz_support.h"
#include "session/input_mapping.h"
#include "session/input_state.h"
#include "session/port_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    if (size < 1) return 0;
    InputPortTable table = BoardControls();
    table.entries.resize(data[0] % 64);
    std::filesystem::create_directory("CFG");
    fuzz::WriteBytes("CFG/fz.input", data + 1, size - 1);
    InputState state;
    state.portTable = &table;
    if (!ReadInputMappingFile("CFG/fz.input", &table, state.analogSelected)) return 0;

    // The keyboard and joysticks held as the file's bytes say, so that codes are active.
    for (size_t i = 0; i < sizeof state.keys; ++i) state.keys[i] = data[(i * 7) % size];
    for (JoystickRecord& joystick : state.joysticks) {
        std::memcpy(&joystick.state, data + 1, std::min(size - 1, sizeof joystick.state));
        joystick.device = &joystick;
    }
    state.joystickCount = 4;
    for (int update = 0; update < 2; ++update) {
        UpdatePorts(state);
        std::memcpy(state.keysPrevious, state.keys, sizeof state.keys);
        for (uint8_t& key : state.keys) key ^= 0x80;
    }
    for (const InputPort& entry : table.entries) ControlName(static_cast<uint32_t>(entry.code));

    InputPortTable again = BoardControls();
    again.entries.resize(table.entries.size());
    uint8_t selected[8] = {};
    if (!WriteInputMappingFile("CFG/fz.input", &table, state.analogSelected) ||
        !ReadInputMappingFile("CFG/fz.input", &again, selected))
        abort();
    for (size_t i = 0; i < table.entries.size(); ++i)
        if (again.entries[i].code != table.entries[i].code) abort();
    if (std::memcmp(selected, state.analogSelected, sizeof selected) != 0) abort();
    return 0;
}
