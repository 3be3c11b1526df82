#pragma once
#include <cstdint>
#include <span>

class RomLoader;

// The BIOS set's short name, which a built-in image can stand in for.
constexpr const char* BIOS_ROM_SET = "velkorbios";

// Region 0 of the loader holding a built-in BIOS image (the demo BIOS the build assembles,
// demo/demo_image.h), as loading velkorbios from files would fill it; false when the memory
// cannot be had.
bool LoadBuiltInBios(RomLoader& loader, std::span<const uint8_t> image);
