#pragma once
#include <cstdint>

class Console;

// The board's battery-backed SRAM kept between runs in "NVDATA/<romset>.DAT": a zip archive
// holding one deflated entry "SRAM".
constexpr const char* NVRAM_FOLDER = "NVDATA";

// Fills sram from the entry "SRAM" (matched without regard to case), at most size bytes; a
// missing file, or a short entry, leaves the rest of sram unchanged. A file that is there but
// cannot be read whole (not an archive, no such entry, a damaged entry, not a regular file)
// leaves sram unchanged and is kept aside as "<file>.unreadable" (".unreadable.1" and on if
// that is taken), with a console line, so the next write does not destroy it.
void ReadNvramFile(const char* romSetShortName, uint8_t* sram, uint32_t size, Console& console);

// Writes the archive with the entry "SRAM" holding size bytes of sram. The previous file is
// replaced only once the new one is complete. Returns false, after a console line, when
// nothing was written.
bool WriteNvramFile(const char* romSetShortName, const uint8_t* sram, uint32_t size, Console& console);
