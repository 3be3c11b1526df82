#pragma once
#include <cstddef>
#include <cstdint>

// The demo BIOS the build assembles, as bytes of the program (a source generated at build time
// by embed_file.cmake, in the library velkor_demo_image), so that velkor, velkor-run and the
// libretro core run it without any ROM file (board/builtin_bios.h).
extern const uint8_t BUILTIN_BIOS_IMAGE[];
extern const size_t BUILTIN_BIOS_IMAGE_SIZE;
