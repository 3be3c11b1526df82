#include "core/nvram.h"

// Filled in with the archive reader and writer.
void ReadNvram(const char*, uint8_t*, uint32_t) {}
bool WriteNvram(const char*, const uint8_t*, uint32_t) { return false; }
