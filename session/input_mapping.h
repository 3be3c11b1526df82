#pragma once
#include <cstdint>

#include "core/console.h"

class InputPortTable;
struct InputState;

// Control mapping file "CFG/<romset>.input", raw little-endian, no header:
//   4 bytes per port table entry, in table order   the entry's code
//   8 bytes                                         analogSelected, ports 0-7
// A file of any other size is ignored, so one written for a table of another length never
// lands in the wrong entries.
constexpr const char* MAPPING_FOLDER = "CFG";

// True when the file was read into the table's codes and `analogSelected`. A missing file is
// passed over in silence; one that is there but cannot be read gets a console line.
bool ReadInputMappingFile(const char* path, InputPortTable* table, uint8_t analogSelected[8],
                          Console& console = StandardErrorConsole());
// Creates the file's folder first; false, after a console line, when the file cannot be
// written (the old one is kept).
bool WriteInputMappingFile(const char* path, const InputPortTable* table, const uint8_t analogSelected[8],
                           Console& console = StandardErrorConsole());

// "CFG/<romset>.<extension>" for the romset of the state: its mapping file and the files kept
// beside it; false when there is no romset or the name is too long.
bool RomSetFilePath(const InputState* state, const char* extension, char (&path)[256]);

// The same for the romset of the state.
bool ReadInputMapping(InputState* state, Console& console = StandardErrorConsole());
bool WriteInputMapping(InputState* state, Console& console = StandardErrorConsole());
