#pragma once
#include <cstdint>

// The board's battery-backed SRAM kept between runs in "NVDATA/<romset>.DAT": a zip archive
// holding one deflated entry "SRAM".

// Fills sram from the entry "SRAM" (matched without regard to case), at most size bytes; a
// missing file or entry, or a short entry, leaves the rest of sram unchanged.
void ReadNvram(const char* romSetShortName, uint8_t* sram, uint32_t size);

// Writes the archive with the entry "SRAM" holding size bytes of sram. The previous file is
// replaced only once the new one is complete. Returns false when nothing was written.
bool WriteNvram(const char* romSetShortName, const uint8_t* sram, uint32_t size);
