#pragma once
#include <cstdint>
#include <vector>

#include "core/console.h"

struct InputState;

// Autofire: each digital control of the port table may have a turbo control of its own; while
// that is held, the control is pressed and released `rate` times a second, counted in the
// romset's frames from the update it went down, so a run repeats exactly. The mapping file's
// format has no room for it: it is kept per romset beside it, in "CFG/<romset>.turbo", a text
// file of lines
//   rate N        presses a second, RATE_MIN to RATE_MAX (RATE_DEFAULT without the line)
//   ENTRY CODE    a port table entry's index and its turbo's control code (decimal or 0x hex)
// ('#' starts a comment). A line that cannot be used is passed over with a console line.
struct TurboSettings {
    static constexpr int RATE_MIN = 2;
    static constexpr int RATE_MAX = 30;
    static constexpr int RATE_DEFAULT = 10;
    int rate = RATE_DEFAULT;
    std::vector<uint32_t> codes;  // by entry index; 0 for none
};

// A missing file leaves the defaults (no turbo) in silence.
bool ReadTurbo(InputState* state, Console& console = StandardErrorConsole());
// Creates the folder first; false after a console line when the file cannot be written.
bool WriteTurbo(const InputState* state, Console& console = StandardErrorConsole());

// After the port update: each entry whose turbo is held (and not taken by a hotkey) pressed on
// the first half of each of its periods.
void ApplyTurbo(InputState& state);
