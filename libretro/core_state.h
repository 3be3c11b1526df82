#pragma once
#include <cstddef>
#include <cstdint>

class Machine;

// A libretro save state: the machine's snapshot (its whole state between two frames) behind a
// header of the core's own, with the frame-pacing counter the next frames depend on and a
// checksum, so that a damaged state is refused. Fixed in size for a loaded machine.
//   0   "VLRS"
//   4   32-bit version
//   8   64-bit checksum (StateChecksum) of everything from offset 16 on
//   16  32-bit frame-pacing counter
//   20  32-bit, zero
//   24  the machine's snapshot
constexpr size_t CORE_STATE_HEADER_BYTES = 24;

// 0 when the machine has no snapshots.
size_t CoreStateSize(const Machine& machine);
// False (nothing written) when size is below CoreStateSize; bytes past it are zeroed.
bool SaveCoreState(const Machine& machine, uint32_t frameCounter, uint8_t* out, size_t size);
// False, with the machine and frameCounter unchanged, for a buffer that is short, damaged or
// not a state of this kind of machine; bytes past CoreStateSize are ignored.
bool LoadCoreState(Machine& machine, uint32_t& frameCounter, const uint8_t* in, size_t size);

// Sums of 64-bit words in four lanes, each a plain and a running sum (position matters), then
// the tail bytes: any change of one word changes the plain sum. It reads memory about as fast
// as a copy, which matters because run-ahead and rewind save a state every frame.
uint64_t StateChecksum(const uint8_t* data, size_t size);
