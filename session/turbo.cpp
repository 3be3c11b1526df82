/*
 * Keeps a romset's turbo controls in a small text file and presses their ports on and off while
 * the controls are held. The codes and the frame counters run parallel to the port table's
 * entries, sharing one index. ReadTurbo sizes both from the table and then fills the codes line by
 * line; ApplyTurbo does nothing while the number of codes differs from the number of entries. It
 * counts each call as one frame.
 */
#include "session/turbo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/console.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "platform/directories.h"
#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "session/hotkeys.h"
#include "session/input_mapping.h"
#include "session/input_state.h"

namespace {

constexpr const char* EXTENSION = "turbo";
constexpr long MAX_FILE = 64 * 1024;  // far more than any table needs

// A whole number (decimal, or hex after 0x) and nothing else but blanks.
bool ParseNumber(const char*& p, unsigned long& value) {
    while (*p == ' ' || *p == '\t') ++p;
    // Checked first because strtoul would also take a sign and turn "-1" into a huge value.
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    value = std::strtoul(p, &end, 0);
    if (end == p || value > 0xFFFFFFFFul) return false;
    p = end;
    return true;
}

// A carriage return counts as blank, so lines ending in CR LF are accepted.
bool OnlyBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    return *p == '\0';
}

// One line into `turbo`; false for a line that cannot be used.
bool ParseLine(std::string line, size_t entries, TurboSettings& turbo) {
    // A line holding only a remark becomes empty here and passes as usable.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const char* p = line.c_str();
    if (OnlyBlanks(p)) return true;
    unsigned long a = 0, b = 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (line.compare(p - line.c_str(), 4, "rate") == 0) {
        p += 4;
        if (!ParseNumber(p, a) || !OnlyBlanks(p) || a < TurboSettings::RATE_MIN ||
            a > TurboSettings::RATE_MAX)
            return false;
        turbo.rate = static_cast<int>(a);
        return true;
    }
    // With 20 entries, "3 0x1E" sets codes[3] to 30, while an index of 20 is refused. Nothing is
    // stored unless the whole line fits.
    if (!ParseNumber(p, a) || !ParseNumber(p, b) || !OnlyBlanks(p) || a >= entries) return false;
    turbo.codes[a] = static_cast<uint32_t>(b);
    return true;
}

}  // namespace

bool ReadTurbo(InputState* state, Console& console) {
    if (!state || !state->portTable) return false;
    const size_t entries = state->portTable->entries.size();
    // Reset before the file is opened, so a missing or unreadable one leaves the default settings
    // and no codes.
    state->turbo = TurboSettings{};
    state->turbo.codes.assign(entries, 0);
    state->turboFrames.assign(entries, 0);
    char path[256];
    if (!RomSetFilePath(state, EXTENSION, path)) return false;
    OpenResult result;
    std::FILE* file = OpenRegularStream(path, result);
    if (!file) {
        if (result != OpenResult::Missing) console.ReportReadFailure(path, OpenFailureReason(result));
        return false;
    }
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF && static_cast<long>(text.size()) < MAX_FILE;)
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!ParseLine(text.substr(start, end - start), entries, state->turbo))
            console.ConsoleMessage("%s line %d cannot be used: passed over", path, number);
        start = end + 1;
    }
    return true;
}

bool WriteTurbo(const InputState* state, Console& console) {
    char path[256];
    if (!state || !RomSetFilePath(state, EXTENSION, path)) return false;
    CreateDirectory(MAPPING_FOLDER);
    std::string text = "# Turbo controls: rate, then a port entry and its control code per line\n";
    text += "rate " + std::to_string(state->turbo.rate) + "\n";
    // Zero means no turbo control; such entries are left out and read back as zero.
    for (size_t i = 0; i < state->turbo.codes.size(); ++i)
        if (state->turbo.codes[i])
            text += std::to_string(i) + " " + std::to_string(state->turbo.codes[i]) + "\n";
    std::string failure;
    if (ReplaceFileContents(path, text.data(), text.size(), failure)) return true;
    console.ReportWriteFailure(path, failure.c_str());
    return false;
}

void ApplyTurbo(InputState& state) {
    InputPortTable* table = state.portTable;
    if (!table || state.turbo.codes.size() != table->entries.size()) return;
    state.turboFrames.resize(table->entries.size(), 0);
    const double rate = state.romSet && state.romSet->frameRate > 0 ? state.romSet->frameRate : 60.0;
    // Rounded to whole frames: 59.94 becomes 60.
    const auto framesPerSecond = static_cast<int64_t>(rate + 0.5);
    for (size_t i = 0; i < table->entries.size(); ++i) {
        const InputPort& entry = table->entries[i];
        const ControlCode code{state.turbo.codes[i]};
        // Analog and latch ports get no turbo, and a key marked in keysTaken does not count as
        // held.
        const bool held = code.value && !(entry.flags & (PORT_ANALOG | PORT_LATCH)) &&
                          IsControlActive(&state, code.value) &&
                          !(code.IsKey() && state.keysTaken[code.KeyCode()]);
        if (!held) {
            // Starting again from zero makes the first frame of the next hold a pressed one.
            state.turboFrames[i] = 0;
            continue;
        }
        // Frame n of the hold lies in half-period n * rate * 2 / fps: pressed in the even ones.
        const int64_t n = state.turboFrames[i]++;
        // At rate 10 and 60 frames per second, frames 0-2 give 0 (pressed), 3-5 give 1 (not
        // pressed) and 6 gives 2 (pressed again). Multiplying before dividing keeps the fraction
        // until the end.
        if ((n * state.turbo.rate * 2 / framesPerSecond) % 2 == 0)
            PressPort(state.ports[entry.port & 7], entry);
    }
}
