#pragma once
#include <cstddef>
#include <cstdint>

class RomLoader;

// The demo BIOS the build assembles, built into the core (a source generated at build time by
// embed_file.cmake), so that the core runs without content.
extern const uint8_t BUILTIN_BIOS_IMAGE[];
extern const size_t BUILTIN_BIOS_IMAGE_SIZE;

// Region 0 of the loader holding the image, as loading velkorbios from files would fill it;
// false when the memory cannot be had.
bool LoadBuiltInBios(RomLoader& loader);
