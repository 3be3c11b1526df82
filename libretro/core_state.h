#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Machine;

// A libretro save state: the machine's snapshot (its whole state between two frames) behind
// what the core keeps of its own, the frame-pacing counter the next frames depend on and the
// picture on screen (which a skipped frame shows again), with a checksum, so that a damaged
// state is refused. Fixed in size for a loaded machine.
//   0   "VLRS"
//   4   32-bit version (2; 1 had a checksum of its own)
//   8   64-bit checksum (StateHash, XXH3) of everything from offset 16 on
//   16  32-bit frame-pacing counter
//   20  32-bit size P of the picture in bytes
//   24  the picture, RGB565, rows packed
//   24+P the machine's snapshot
constexpr size_t CORE_STATE_HEADER_BYTES = 24;

// 0 when the machine has no snapshots.
size_t CoreStateSize(const Machine& machine, const std::vector<uint16_t>& picture);
// False (nothing written) when size is below CoreStateSize; bytes past it are zeroed.
bool SaveCoreState(const Machine& machine, uint32_t frameCounter, const std::vector<uint16_t>& picture,
                   uint8_t* out, size_t size);
// False, with the machine, frameCounter and picture unchanged, for a buffer that is short,
// damaged or not a state of this kind of machine with a picture of this size; bytes past
// CoreStateSize are ignored.
bool LoadCoreState(Machine& machine, uint32_t& frameCounter, std::vector<uint16_t>& picture,
                   const uint8_t* in, size_t size);
