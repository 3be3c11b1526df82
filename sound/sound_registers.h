#pragma once
#include <cstdint>

// The sound register page (0x04800000-0x0480FFFF). The board's memory map installs these as
// the page's read and write handlers; they receive the board and the full 32-bit address and
// keep the registers in its soundRegisters block. Reads are plain reads of the block; writes
// carry the sound controller's side effects.
uint8_t SoundRead8(void* board, uint32_t address);
uint16_t SoundRead16(void* board, uint32_t address);
uint32_t SoundRead32(void* board, uint32_t address);
void SoundWrite8(void* board, uint32_t address, uint8_t value);
void SoundWrite16(void* board, uint32_t address, uint16_t value);
void SoundWrite32(void* board, uint32_t address, uint32_t value);
